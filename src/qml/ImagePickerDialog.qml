import QtQuick
import Qt.labs.platform as Platform
import KovraDunel

// The platform file dialog for images, several at once, over a C++ ImagePickerForm. The labs dialog
// is native on Windows and falls back to the widget file dialog elsewhere.
Platform.FileDialog {
    id: picker
    objectName: "imagePicker"
    required property ImagePickerForm form
    title: "Selecionar imagens"
    fileMode: Platform.FileDialog.OpenFiles
    nameFilters: ["Imagens (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP *.gif *.bmp)", "Todos os arquivos (*)"]
    property bool finished: false
    function finish() {
        if (finished)
            return
        finished = true
        close()
        destroy()
    }
    onAccepted: form.choose(files)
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
