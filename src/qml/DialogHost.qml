import QtQuick
import QtQuick.Controls
import KovraDunel

// Opens the QML dialog that draws a C++ form, chosen by the form's `view`.
Item {
    id: host
    // Dialogs open now; the message bar moves out of their way while any is open.
    property int openDialogs: 0
    // The dialogs open now, the last opened on top; the message bar keeps clear of the top one's title.
    property var openStack: []
    readonly property var topDialog: openStack.length > 0 ? openStack[openStack.length - 1] : null

    function open(form) {
        // The file its subsystem registered for the form's view (the engine compiles each file once).
        const file = MainScreen.dialogView(form.view)
        const component = file.length > 0 ? Qt.createComponent(file) : null
        if (!component || component.status !== Component.Ready) {
            console.error("no dialog view named", form.view, component ? component.errorString() : "")
            form.reject()
            form.releaseView()
            return null
        }
        const dialog = component.createObject(Overlay.overlay, { form: form })
        // The system's file dialogs are windows of their own and are not counted.
        if (dialog.closed) {
            host.openDialogs += 1
            host.openStack = host.openStack.concat([dialog])
            dialog.closed.connect(function() {
                // A dialog still closing when the window goes away has no host left to tell.
                if (!host)
                    return
                host.openDialogs = Math.max(0, host.openDialogs - 1)
                host.openStack = host.openStack.filter(function(open) { return open !== dialog })
            })
        }
        dialog.open()
        return dialog
    }
}
