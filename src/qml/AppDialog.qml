import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T
import KovraDunel

// Base of every modal dialog: bound to a C++ form, closes when the form closes, and tells the form
// when the user dismisses it with Escape or a click outside. Each dialog declares its own typed
// `required property <Form> form` and hands it to this base as `dialogForm: form`.
Dialog {
    id: dialog
    required property DialogForm dialogForm
    readonly property color surfaceColor: Theme.surfaceContainerHigh
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    title: dialogForm.title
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
        target: dialog.dialogForm
        function onOpenChanged() { if (!dialog.dialogForm.open) dialog.close() }
    }
    // The button that Enter in a one-line field presses (the filled one), if the dialog has one.
    property T.AbstractButton defaultButton: null

    function pressDefault() {
        if (defaultButton && defaultButton.visible && defaultButton.enabled)
            defaultButton.clicked()
    }

    // The first shown and enabled field (text or drop-down) below `item`, in the order of the layout.
    function firstField(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible || !child.enabled)
                continue
            if (child instanceof OutlinedField || child instanceof ComboBox)
                return child
            const found = firstField(child)
            if (found)
                return found
        }
        return null
    }

    // Where the keys go when the dialog opens, when not to its first field.
    property Item initialFocus: null

    // Focus in the first field, or at least inside the dialog, so Escape reaches it at once.
    onOpened: {
        if (initialFocus) {
            initialFocus.forceActiveFocus()
            return
        }
        const field = firstField(contentItem)
        if (field)
            field.forceActiveFocus()
        else
            contentItem.forceActiveFocus()
    }
    onClosed: {
        if (dialogForm.open)
            dialogForm.reject()
        destroy()
    }
    // The operation that opened the form waits for this before it goes on (and may destroy the form).
    Component.onDestruction: dialogForm.releaseView()
}
