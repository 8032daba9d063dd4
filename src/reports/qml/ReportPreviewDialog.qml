pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import KovraDunel

// The in-app preview of a report: a box of up to 1120 x 800, 20 from the window's edges, with the
// kind's title and a close button above the pages. It has no print or share action, and a click
// beside it does not close it.
AppDialog {
    id: dialog
    required property ReportPreviewForm form
    dialogForm: form
    objectName: "reportPreviewDialog"
    padding: 0
    closePolicy: Popup.CloseOnEscape
    width: Math.min(1120, (parent ? parent.width : 1160) - 40)
    height: Math.min(800, (parent ? parent.height : 840) - 40)
    background: Rectangle {
        radius: 16
        color: Theme.surfaceContainerHigh
    }

    header: ColumnLayout {
        spacing: 0
        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            Icon {
                name: "picture_as_pdf"
                color: Theme.primary
            }
            Label {
                objectName: "reportPreviewTitle"
                text: dialog.form.title
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.textOnSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            IconButton {
                objectName: "closeReportPreviewButton"
                iconName: "close"
                tip: "Fechar visualização"
                onClicked: dialog.form.reject()
            }
        }
        Rectangle {
            color: Theme.outlineVariant
            implicitHeight: 1
            Layout.fillWidth: true
        }
    }

    // The pages one under the other, as wide as the box allows, on a grey desk.
    ListView {
        id: pages
        objectName: "reportPreviewPages"
        anchors.fill: parent
        clip: true
        spacing: 16
        topMargin: 16
        bottomMargin: 16
        model: dialog.form.pageCount
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: sheet
            required property int index
            objectName: "reportPreviewPage_" + index
            width: ListView.view.width
            height: paper.height
            Rectangle {
                id: paper
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(0, sheet.width - 32)
                height: Math.round(width * dialog.form.pageAspect(sheet.index))
                color: "white"
                border.width: 1
                border.color: Theme.outlineVariant
                // Drawn on a worker (PdfPageProvider): the sheet shows at once, its page when drawn.
                Image {
                    id: drawn
                    objectName: "reportPreviewImage_" + sheet.index
                    anchors.fill: parent
                    anchors.margins: 1
                    asynchronous: true
                    fillMode: Image.PreserveAspectFit
                    source: dialog.form.pageImage(sheet.index, Math.round(paper.width * Screen.devicePixelRatio))
                }
                BusyIndicator {
                    objectName: "reportPreviewDrawing_" + sheet.index
                    anchors.centerIn: parent
                    running: drawn.status === Image.Loading
                    visible: running
                }
            }
        }
    }
}
