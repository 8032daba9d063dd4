import QtQuick
import QtQuick.Dialogs

// The platform file dialog for images, several at once, over a C++ ImagePickerForm.
FileDialog {
    id: picker
    property var form: null
    title: "Selecionar imagens"
    fileMode: FileDialog.OpenFiles
    nameFilters: ["Imagens (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP *.gif *.bmp)", "Todos os arquivos (*)"]
    onAccepted: {
        if (form)
            form.choose(selectedFiles)
        destroy()
    }
    onRejected: {
        if (form && form.open)
            form.reject()
        destroy()
    }
}
