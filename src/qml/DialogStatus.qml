import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// What a dialog is doing and why its last save failed, at its top: a running bar while it is busy
// (shown at once, before the answer arrives), and the failure text on the error colour, which stays
// until the next confirmation or until the user dismisses it.
ColumnLayout {
    id: status
    required property DialogForm form
    spacing: 8
    visible: form.busy || form.failure.length > 0

    ProgressBar {
        objectName: "dialogBusy"
        Layout.fillWidth: true
        visible: status.form.busy
        indeterminate: true
    }
    Rectangle {
        objectName: "dialogFailure"
        Layout.fillWidth: true
        Layout.bottomMargin: 4
        visible: status.form.failure.length > 0
        implicitHeight: failureRow.implicitHeight + 16
        radius: 8
        color: Theme.errorContainer
        RowLayout {
            id: failureRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 8
            Icon {
                name: "error"
                size: 20
                color: Theme.textOnErrorContainer
                Layout.alignment: Qt.AlignTop
            }
            Label {
                objectName: "dialogFailureText"
                Layout.fillWidth: true
                text: status.form.failure
                wrapMode: Text.Wrap
                color: Theme.textOnErrorContainer
                font.pixelSize: 14
            }
            IconButton {
                objectName: "dismissFailureButton"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 32
                implicitHeight: 32
                iconName: "close"
                iconColor: Theme.textOnErrorContainer
                tip: "Fechar aviso"
                onClicked: status.form.dismissFailure()
            }
        }
    }
}
