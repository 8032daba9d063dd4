import QtQuick
import QtQuick.Controls
import KovraDunel

// One photo of an order, scaled down to fit 760 × 620, with "Fechar".
AppDialog {
    id: dialog
    required property PhotoForm form
    dialogForm: form
    objectName: "photoDialog"
    contentWidth: Math.max(form.displayWidth, 200)
    contentHeight: form.displayHeight
    contentItem: Item {
        Image {
            objectName: "photoImage"
            anchors.centerIn: parent
            width: dialog.form.displayWidth
            height: dialog.form.displayHeight
            fillMode: Image.PreserveAspectFit
            // Decoded off the UI thread, like the scaling before it.
            asynchronous: true
            smooth: true
            mipmap: true
            source: dialog.form.source
        }
    }
    footer: Item {
        implicitHeight: closeButton.implicitHeight + 24
        Button {
            id: closeButton
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "Fechar"
            flat: true
            onClicked: dialog.form.reject()
        }
    }
}
