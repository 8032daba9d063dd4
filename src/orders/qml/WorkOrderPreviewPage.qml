pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import KovraDunel

// "Pré-visualizar OS #n": the work order document over the whole window, page after page, with print,
// share and the portrait/landscape switch. The back arrow (or Escape) closes it.
AppDialog {
    id: page
    required property WorkOrderPreviewForm form
    dialogForm: form
    objectName: "workOrderPreviewPage"
    x: 0
    y: 0
    anchors.centerIn: undefined
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    padding: 0
    closePolicy: Popup.CloseOnEscape
    // The pages take the keys at once: arrows, Page Up and Page Down, Home and End scroll them.
    initialFocus: pages
    background: Rectangle { color: Theme.surfaceContainer }

    header: ToolBar {
        objectName: "previewBar"
        Material.background: Theme.surface
        Material.elevation: 0
        implicitHeight: 64
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4
            IconButton {
                objectName: "previewBackButton"
                iconName: "arrow_back"
                tip: "Voltar"
                onClicked: page.form.reject()
            }
            Label {
                objectName: "previewTitle"
                Layout.fillWidth: true
                text: page.form.title
                font.pixelSize: 22
                color: Theme.textOnSurface
                elide: Text.ElideRight
            }
        }
    }

    // The pages one under the other, as wide as the window allows (at most 900), on a grey desk.
    ListView {
        id: pages
        objectName: "previewPages"
        anchors.fill: parent
        clip: true
        spacing: 16
        topMargin: 16
        bottomMargin: 16
        model: page.form.pageCount
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        activeFocusOnTab: true
        keyNavigationEnabled: false

        function scrollBy(step) {
            const top = originY - topMargin
            const bottom = Math.max(top, originY + contentHeight + bottomMargin - height)
            contentY = Math.max(top, Math.min(contentY + step, bottom))
        }
        Keys.onPressed: event => {
            const line = 48
            switch (event.key) {
            case Qt.Key_Down: pages.scrollBy(line); break
            case Qt.Key_Up: pages.scrollBy(-line); break
            case Qt.Key_PageDown:
            case Qt.Key_Space: pages.scrollBy(pages.height - line); break
            case Qt.Key_PageUp: pages.scrollBy(line - pages.height); break
            case Qt.Key_Home: pages.scrollBy(-pages.contentHeight - pages.height); break
            case Qt.Key_End: pages.scrollBy(pages.contentHeight + pages.height); break
            default: return
            }
            event.accepted = true
        }
        delegate: Item {
            id: sheet
            required property int index
            objectName: "previewPage_" + index
            width: ListView.view.width
            height: paper.height
            Rectangle {
                id: paper
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(sheet.width - 32, 900)
                height: Math.round(width * page.form.pageAspect(sheet.index))
                color: "white"
                border.width: 1
                border.color: Theme.outlineVariant
                // Drawn on a worker (PdfPageProvider): the sheet shows at once, its page when drawn.
                Image {
                    id: drawn
                    objectName: "previewImage_" + sheet.index
                    anchors.fill: parent
                    anchors.margins: 1
                    asynchronous: true
                    fillMode: Image.PreserveAspectFit
                    source: page.form.pageImage(sheet.index, Math.round(paper.width * Screen.devicePixelRatio))
                }
                BusyIndicator {
                    objectName: "previewDrawing_" + sheet.index
                    anchors.centerIn: parent
                    running: drawn.status === Image.Loading
                    visible: running
                }
            }
        }
    }

    footer: ToolBar {
        objectName: "previewActions"
        Material.background: Theme.surface
        Material.elevation: 0
        implicitHeight: 64
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 4
            IconButton {
                objectName: "previewPrintButton"
                iconName: "print"
                iconColor: Theme.primary
                tip: "Imprimir"
                onClicked: page.form.print()
            }
            IconButton {
                objectName: "previewShareButton"
                iconName: "share"
                iconColor: Theme.primary
                tip: "Compartilhar"
                onClicked: page.form.share()
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "portraitButton"
                iconName: "crop_portrait"
                iconColor: page.form.landscape ? Theme.textOnSurfaceVariant : Theme.primary
                tip: "Retrato"
                background: Rectangle { radius: 24; color: page.form.landscape ? "transparent" : Theme.secondaryContainer }
                onClicked: page.form.landscape = false
            }
            IconButton {
                objectName: "landscapeButton"
                iconName: "crop_landscape"
                iconColor: page.form.landscape ? Theme.primary : Theme.textOnSurfaceVariant
                tip: "Paisagem"
                background: Rectangle { radius: 24; color: page.form.landscape ? Theme.secondaryContainer : "transparent" }
                onClicked: page.form.landscape = true
            }
        }
    }
}
