import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Base of every modal dialog: bound to a C++ form, closes when the form closes, and tells the form
// when the user dismisses it with Escape or a click outside.
Dialog {
    id: dialog
    property var form: null
    modal: true
    anchors.centerIn: Overlay.overlay
    title: form ? form.title : ""
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }
    width: Math.min(implicitWidth, (parent ? parent.width : 800) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 600) - 32)

    Connections {
        target: dialog.form
        function onOpenChanged() { if (!dialog.form.open) dialog.close() }
    }
    onClosed: {
        if (form && form.open)
            form.reject()
        destroy()
    }
}
