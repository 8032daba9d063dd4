import QtQuick
import Qt.labs.platform as Platform
import KovraDunel

// The platform file dialog for one XML file (an NF-e), over a C++ XmlPickerForm.
Platform.FileDialog {
    id: picker
    objectName: "xmlPicker"
    required property XmlPickerForm form
    title: "Selecionar XML da NF-e"
    fileMode: Platform.FileDialog.OpenFile
    nameFilters: ["XML (*.xml *.XML)"]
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
