import QtQuick
import QtQuick.Controls

// One photo of an order, scaled down to fit 760 × 620, with "Fechar".
AppDialog {
    id: dialog
    objectName: "photoDialog"
    contentWidth: Math.max(form ? form.displayWidth : 0, 200)
    contentHeight: form ? form.displayHeight : 0
    contentItem: Item {
        Image {
            objectName: "photoImage"
            anchors.centerIn: parent
            width: dialog.form ? dialog.form.displayWidth : 0
            height: dialog.form ? dialog.form.displayHeight : 0
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            source: dialog.form ? dialog.form.source : ""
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
