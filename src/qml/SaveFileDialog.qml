import QtQuick
import Qt.labs.platform as Platform
import KovraDunel

// The platform save-file dialog over a C++ SaveFileForm, titled by the form, offering the form's file
// name in the documents folder.
Platform.FileDialog {
    id: picker
    objectName: "saveFileDialog"
    required property SaveFileForm form
    title: form.title
    fileMode: Platform.FileDialog.SaveFile
    folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
    nameFilters: form.nameFilters
    // The proposed name reaches the system dialog only once it exists (a file chosen before that is
    // dropped), so it is set when the dialog shows.
    onVisibleChanged: if (visible) currentFile = folder + "/" + form.suggestedName
    property bool finished: false
    function finish() {
        if (finished)
            return
        finished = true
        close()
        destroy()
    }
    onAccepted: form.choose(file)
    onRejected: {
        if (form.open)
            form.reject()
        finish()
    }
    // However the form closes (a choice here, or its operation ending), the dialog goes with it.
    Connections {
        target: picker.form
        function onOpenChanged() { if (!picker.form.open) picker.finish() }
    }
    // The operation that opened the form waits for this before it goes on (and may destroy the form).
    Component.onDestruction: form.releaseView()
}
