import QtQuick
import QtQuick.Controls

// One photo of an order, scaled down to fit 760 × 620, with "Fechar".
AppDialog {
    id: dialog
    objectName: "photoDialog"
    contentItem: Item {
        implicitWidth: Math.max(dialog.form ? dialog.form.displayWidth : 0, 200)
        implicitHeight: dialog.form ? dialog.form.displayHeight : 0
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
    footer: DialogButtonBox {
        background: Item {}
        Button {
            text: "Fechar"
            flat: true
            onClicked: dialog.form.reject()
        }
    }
}
