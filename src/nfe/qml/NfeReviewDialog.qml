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
                delegate: NfeCard {
                    width: ListView.view.width - 16
                    onFieldAccepted: dialog.pressDefault() // qmllint disable unqualified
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
                objectName: "nfeCancelButton"
                text: "Cancelar"
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                id: saveButton
                objectName: "nfeSaveButton"
                filled: true
                text: "Salvar entrada"
                onClicked: dialog.form.submit()
            }
        }
    }
}
