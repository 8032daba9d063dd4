import QtQuick
import Qt.labs.platform as Platform

// The platform file dialog for images, several at once, over a C++ ImagePickerForm. The labs dialog
// is native on Windows and falls back to the widget file dialog elsewhere.
Platform.FileDialog {
    id: picker
    objectName: "imagePicker"
    property var form: null
    title: "Selecionar imagens"
    fileMode: Platform.FileDialog.OpenFiles
    nameFilters: ["Imagens (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP *.gif *.bmp)", "Todos os arquivos (*)"]
    onAccepted: {
        if (form)
            form.choose(files)
        destroy()
    }
    onRejected: {
        if (form && form.open)
            form.reject()
        destroy()
    }
}
