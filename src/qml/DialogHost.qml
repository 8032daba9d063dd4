import QtQuick
import QtQuick.Controls

// Opens the QML dialog that draws a C++ form, chosen by the form's `view`.
Item {
    id: host
    // Dialogs open now; the message bar moves out of their way while any is open.
    property int openDialogs: 0
    // The dialogs open now, the last opened on top; the message bar keeps clear of the top one's title.
    property var openStack: []
    readonly property var topDialog: openStack.length > 0 ? openStack[openStack.length - 1] : null
    // The dialog components by view name; each subsystem adds its dialogs here.
    readonly property var views: ({
        "FieldsDialog": fieldsDialog,
        "OrderDetailsDialog": orderDetailsDialog,
        "ChoiceDialog": choiceDialog,
        "PhotoDialog": photoDialog,
        "CustomerDialog": customerDialog,
        "EquipmentDialog": equipmentDialog,
        "ServiceDialog": serviceDialog,
        "ServiceDeactivationDialog": serviceDeactivationDialog,
        "NewOrderDialog": newOrderDialog,
        "CustomerPickerDialog": customerPickerDialog,
        "EquipmentPickerDialog": equipmentPickerDialog,
        "DatePickerDialog": datePickerDialog,
        "ImagePickerDialog": imagePickerDialog,
        "ProductDialog": productDialog,
        "ProductActivationDialog": productActivationDialog,
        "MovementDialog": movementDialog,
        "CompanySettingsDialog": companySettingsDialog,
        "UsersDialog": usersDialog,
        "EmployeeEditorDialog": employeeEditorDialog,
        "SaveFileDialog": saveFileDialog,
        "OrderPartDialog": orderPartDialog,
        "OrderServiceDialog": orderServiceDialog,
        "ItemRemovalDialog": itemRemovalDialog,
        "WorkOrderPreviewPage": workOrderPreviewPage,
        "XmlPickerDialog": xmlPickerDialog,
        "NfeReviewDialog": nfeReviewDialog,
        "InvoiceDialog": invoiceDialog,
        "InvoiceLineDialog": invoiceLineDialog,
        "ReportPreviewDialog": reportPreviewDialog
    })

    function open(form) {
        const component = views[form.view]
        if (!component) {
            console.error("no dialog view named", form.view)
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
                host.openDialogs = Math.max(0, host.openDialogs - 1)
                host.openStack = host.openStack.filter(function(open) { return open !== dialog })
            })
        }
        dialog.open()
        return dialog
    }

    Component { id: fieldsDialog; FieldsDialog {} }
    Component { id: orderDetailsDialog; OrderDetailsDialog {} }
    Component { id: choiceDialog; ChoiceDialog {} }
    Component { id: photoDialog; PhotoDialog {} }
    Component { id: customerDialog; CustomerDialog {} }
    Component { id: equipmentDialog; EquipmentDialog {} }
    Component { id: serviceDialog; ServiceDialog {} }
    Component { id: serviceDeactivationDialog; ServiceDeactivationDialog {} }
    Component { id: newOrderDialog; NewOrderDialog {} }
    Component { id: customerPickerDialog; CustomerPickerDialog {} }
    Component { id: equipmentPickerDialog; EquipmentPickerDialog {} }
    Component { id: datePickerDialog; DatePickerDialog {} }
    Component { id: imagePickerDialog; ImagePickerDialog {} }
    Component { id: productDialog; ProductDialog {} }
    Component { id: productActivationDialog; ProductActivationDialog {} }
    Component { id: movementDialog; MovementDialog {} }
    Component { id: companySettingsDialog; CompanySettingsDialog {} }
    Component { id: usersDialog; UsersDialog {} }
    Component { id: employeeEditorDialog; EmployeeEditorDialog {} }
    Component { id: saveFileDialog; SaveFileDialog {} }
    Component { id: orderPartDialog; OrderPartDialog {} }
    Component { id: orderServiceDialog; OrderServiceDialog {} }
    Component { id: itemRemovalDialog; ItemRemovalDialog {} }
    Component { id: workOrderPreviewPage; WorkOrderPreviewPage {} }
    Component { id: xmlPickerDialog; XmlPickerDialog {} }
    Component { id: nfeReviewDialog; NfeReviewDialog {} }
    Component { id: invoiceDialog; InvoiceDialog {} }
    Component { id: invoiceLineDialog; InvoiceLineDialog {} }
    Component { id: reportPreviewDialog; ReportPreviewDialog {} }
}
