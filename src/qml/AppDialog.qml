import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Base of every modal dialog: bound to a C++ form, closes when the form closes, and tells the form
// when the user dismisses it with Escape or a click outside.
Dialog {
    id: dialog
    property var form: null
    readonly property color surfaceColor: Theme.surfaceContainerHigh
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    title: form ? form.title : ""
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 28
        color: dialog.surfaceColor
    }
    header: Label {
        text: dialog.title
        visible: text.length > 0
        padding: 24
        bottomPadding: 8
        font.pixelSize: 24
        color: Theme.textOnSurface
        elide: Text.ElideRight
    }
    width: Math.min(implicitWidth, (parent ? parent.width : 800) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 600) - 32)

    Connections {
        target: dialog.form
        function onOpenChanged() { if (!dialog.form.open) dialog.close() }
    }
    // Focus inside the dialog, so Escape reaches it even before a field is touched.
    onOpened: contentItem.forceActiveFocus()
    onClosed: {
        if (form && form.open)
            form.reject()
        destroy()
    }
}
