pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Entrada da NF-e — conferir produtos": the invoice's header, the note, one card per line and the
// footer note. "Salvar entrada" validates every new product; the dialog stays open while any fails,
// with the first card that has a message brought into sight.
AppDialog {
    id: dialog
    required property NfeReviewForm form
    dialogForm: form
    objectName: "nfeReviewDialog"
    defaultButton: saveButton

    // The content has its fixed size; a narrower window makes it narrower.
    Item {
        anchors.fill: parent
        implicitWidth: 900
        implicitHeight: 590
        ColumnLayout {
            anchors.fill: parent
            spacing: 8

            Label {
                objectName: "nfeHeader"
                text: dialog.form.header
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Theme.textOnSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "nfeNote"
                text: "Produtos já encontrados pelo EAN terão somente a quantidade adicionada. Para produtos novos, complete o cadastro e os dados fiscais antes de confirmar. Use 0 para alíquota zero; CEST pode ficar vazio quando não se aplicar."
                font.pixelSize: 13
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ListView {
                id: cards
                objectName: "nfeCards"
                clip: true
                spacing: 8
                model: dialog.form.cards
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Cards near the view are kept made, so the input with the keys outlives some scrolling.
                cacheBuffer: 1600
                delegate: NfeCard {
                    required property int index
                    width: ListView.view.width - 16
                    onFieldAccepted: dialog.pressDefault()
                    onTabbedOut: forward => dialog.tabToCard(index, forward)
                }
            }
            Label {
                objectName: "nfeFooterNote"
                text: "A nota, os produtos novos e os movimentos de estoque só serão gravados após a validação de todos os campos."
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
    // Tab from a card's last input goes to the first input of the next new product, scrolled into
    // view (Shift+Tab from a first input to the last of the previous one); past the last card, to the
    // buttons, and from "Salvar entrada" back to the first input.
    function newProductCard(index) {
        const line = dialog.form.cards[index]
        return line.kind === NfeLineCard.NewProduct
    }
    function tabToCard(from, forward) {
        const step = forward ? 1 : -1
        for (let i = from + step; i >= 0 && i < cards.count; i += step) {
            if (!newProductCard(i))
                continue
            cards.positionViewAtIndex(i, forward ? ListView.Beginning : ListView.End)
            const card = cards.itemAtIndex(i) as NfeCard
            if (card)
                card.focusInput(forward)
            return
        }
        if (forward)
            cancelButton.forceActiveFocus(Qt.TabFocusReason)
        else
            saveButton.forceActiveFocus(Qt.BacktabFocusReason)
    }
    // Keeps the input with the keys (and the message under it) in sight, however it got them.
    function reveal(item) {
        let field = item
        while (field && !(field instanceof NfeInput))
            field = field.parent
        if (!field)
            return
        const top = field.mapToItem(cards.contentItem, 0, 0).y
        const bottom = top + field.height
        const margin = 12
        let y = cards.contentY
        if (top - margin < y)
            y = top - margin
        else if (bottom + margin > y + cards.height)
            y = bottom + margin - cards.height
        cards.contentY = Math.max(cards.originY, Math.min(y, cards.originY + cards.contentHeight - cards.height))
    }
    Connections {
        target: cards.Window.window
        function onActiveFocusItemChanged() { dialog.reveal(cards.Window.activeFocusItem) }
    }
    Connections {
        target: dialog.form
        function onValidationFailed() {
            const first = dialog.form.firstErrorCard()
            if (first >= 0)
                cards.positionViewAtIndex(first, ListView.Beginning)
        }
    }

    footer: Item {
        implicitHeight: 72
        RowLayout {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            RegistryButton {
                id: cancelButton
                objectName: "nfeCancelButton"
                text: "Cancelar"
                onClicked: dialog.form.reject()
                Keys.onTabPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier)
                        dialog.tabToCard(cards.count, false)
                    else
                        event.accepted = false
                }
                Keys.onBacktabPressed: dialog.tabToCard(cards.count, false)
            }
            RegistryButton {
                id: saveButton
                objectName: "nfeSaveButton"
                filled: true
                text: "Salvar entrada"
                onClicked: dialog.form.submit()
                Keys.onTabPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier)
                        event.accepted = false
                    else
                        dialog.tabToCard(-1, true)
                }
            }
        }
    }
}
