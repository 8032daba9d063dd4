pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import KovraDunel

// The work order details dialog over a C++ OrderDetailsForm: what is shown and enabled comes from
// the form's rules; the dialog only draws them.
AppDialog {
    id: dialog
    required property OrderDetailsForm form
    dialogForm: form
    objectName: "orderDetailsDialog"

    defaultButton: saveButton
    FormScrollView {
        id: scroller
        objectName: "detailsScroll"
        anchors.fill: parent
        implicitWidth: 540
        implicitHeight: Math.min(column.implicitHeight, 620)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroller.availableWidth
            spacing: 0

            Label {
                objectName: "equipmentLine"
                Layout.fillWidth: true
                Layout.bottomMargin: 4
                text: dialog.form.equipmentLine
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
            }
            OutlinedField {
                objectName: "complaintField"
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Problema relatado"
                lines: 3
                enabled: dialog.form.intakeEnabled
                text: dialog.form.complaintText
                onEdited: text => dialog.form.complaintText = text
            }
            OutlineButton {
                objectName: "dueButton"
                Layout.topMargin: 8
                iconName: "calendar_today"
                text: dialog.form.dueButtonText
                enabled: dialog.form.intakeEnabled
                onClicked: dialog.form.pickDueDay()
            }
            OutlinedField {
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Acompanha (itens recebidos junto)"
                lines: 2
                enabled: dialog.form.sharedTextsEnabled
                text: dialog.form.accompaniedItemsText
                onEdited: text => dialog.form.accompaniedItemsText = text
            }
            OutlinedField {
                objectName: "passwordField"
                visible: dialog.form.passwordShown
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Senha do equipamento"
                obscureText: !dialog.form.passwordVisible
                enabled: dialog.form.passwordEditable
                text: dialog.form.passwordText
                onEdited: text => dialog.form.passwordText = text
                onAccepted: dialog.pressDefault()
                trailing: [
                    IconButton {
                        objectName: "eyeButton"
                        implicitWidth: 40
                        implicitHeight: 40
                        iconName: dialog.form.passwordVisible ? "visibility_off" : "visibility"
                        onClicked: dialog.form.togglePasswordVisible()
                    }
                ]
            }
            CheckBox {
                objectName: "noPasswordBox"
                visible: dialog.form.passwordShown
                Layout.leftMargin: -8
                text: "Equipamento não possui senha"
                enabled: dialog.form.passwordEditable
                checked: dialog.form.noPassword
                onToggled: dialog.form.noPassword = checked
            }
            RowLayout {
                objectName: "maskedPasswordRow"
                visible: dialog.form.maskedPasswordShown
                Layout.topMargin: 12
                spacing: 8
                Icon { name: "lock"; size: 20 }
                Label {
                    text: "Senha do equipamento: ••••••••"
                    font.pixelSize: 14
                    color: Theme.textOnSurface
                }
            }
            OutlinedField {
                objectName: "diagnosisField"
                visible: dialog.form.technicalShown
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Diagnóstico"
                lines: 3
                enabled: dialog.form.technicalEnabled
                text: dialog.form.diagnosisText
                onEdited: text => dialog.form.diagnosisText = text
            }
            OutlinedField {
                objectName: "solutionField"
                visible: dialog.form.technicalShown
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Solução realizada"
                lines: 3
                enabled: dialog.form.technicalEnabled
                text: dialog.form.solutionText
                onEdited: text => dialog.form.solutionText = text
            }
            OutlinedField {
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Observações"
                lines: 3
                enabled: dialog.form.sharedTextsEnabled
                text: dialog.form.observationsText
                onEdited: text => dialog.form.observationsText = text
            }

            RowLayout {
                objectName: "technicianRow"
                visible: dialog.form.technicianRowShown
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                Icon { name: "assignment_ind"; size: 20 }
                Label {
                    Layout.fillWidth: true
                    text: dialog.form.technicianText
                    font.pixelSize: 14
                    color: Theme.textOnSurface
                    elide: Text.ElideRight
                }
                Button {
                    text: "Atribuir/alterar"
                    flat: true
                    onClicked: dialog.form.reassign()
                }
            }
            OutlineButton {
                objectName: "dialogClaimButton"
                visible: dialog.form.claimShown
                Layout.topMargin: 8
                iconName: "assignment_ind"
                text: "Pegar para mim"
                onClicked: dialog.form.claim()
            }

            Label {
                Layout.topMargin: 16
                text: "Fotos da ordem"
                font.pixelSize: 14
                font.weight: Font.Bold
                color: Theme.textOnSurface
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                visible: photoRepeater.count > 0
                Repeater {
                    id: photoRepeater
                    model: dialog.form.photos
                    delegate: PhotoChip {
                        required property var modelData // an orderPhotoRow (Qt 6.4 QML takes no C++ value type as a property type)
                        objectName: "photoChip_" + modelData.index
                        text: modelData.label
                        onClicked: dialog.form.openPhoto(modelData.index)
                    }
                }
            }
            OutlineButton {
                objectName: "addPhotosButton"
                visible: dialog.form.addPhotosShown
                Layout.topMargin: 8
                iconName: "add_photo_alternate"
                text: "Adicionar imagens"
                onClicked: dialog.form.addPhotos()
            }

            Label {
                Layout.topMargin: 16
                text: "Peças e serviços"
                font.pixelSize: 14
                font.weight: Font.Bold
                color: Theme.textOnSurface
            }
            Label {
                visible: itemRepeater.count === 0
                Layout.topMargin: 4
                text: dialog.form.itemsEmptyText
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
            }
            Repeater {
                id: itemRepeater
                model: dialog.form.items
                delegate: RowLayout {
                    id: itemRow
                    required property var modelData // an orderItemRow (Qt 6.4 QML takes no C++ value type as a property type)
                    required property int index
                    objectName: "itemRow_" + index
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    spacing: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: itemRow.modelData.title
                            font.pixelSize: 14
                            color: Theme.textOnSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: itemRow.modelData.subtitle
                            font.pixelSize: 12
                            color: Theme.textOnSurfaceVariant
                            elide: Text.ElideRight
                        }
                    }
                    IconButton {
                        objectName: "removeItemButton_" + itemRow.index
                        visible: itemRow.modelData.removable
                        iconName: "delete"
                        iconColor: Theme.error
                        tip: "Remover item da OS"
                        onClicked: dialog.form.removeItem(itemRow.index)
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                visible: dialog.form.addPartShown || dialog.form.addServiceShown
                OutlineButton {
                    objectName: "addPartButton"
                    visible: dialog.form.addPartShown
                    iconName: "add"
                    text: "Adicionar peça do estoque"
                    onClicked: dialog.form.addPart()
                }
                OutlineButton {
                    objectName: "addServiceButton"
                    visible: dialog.form.addServiceShown
                    iconName: "add"
                    text: "Adicionar serviço"
                    onClicked: dialog.form.addService()
                }
            }
            Item { implicitHeight: 8 }
        }
    }

    // "Fechar", "WhatsApp", "Pré-visualizar PDF", "Imprimir OS", then "Salvar alterações", in this order at
    // the right. A narrow window wraps them: the rows fill from the right, so the first row keeps the
    // last buttons and "Salvar alterações" stays at the corner.
    footer: Item {
        implicitHeight: actions.implicitHeight + 24
        Flow {
            id: actions
            objectName: "detailsActions"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            layoutDirection: Qt.RightToLeft
            spacing: 8
            Button {
                id: saveButton
                objectName: "saveOrderButton"
                visible: dialog.form.saveShown
                text: "Salvar alterações"
                highlighted: true
                onClicked: dialog.form.submit()
            }
            FooterAction {
                objectName: "printButton"
                compact: dialog.width < 480
                iconName: "print"
                text: "Imprimir OS"
                onClicked: dialog.form.printPdf()
            }
            FooterAction {
                objectName: "previewButton"
                compact: dialog.width < 480
                iconName: "picture_as_pdf"
                text: "Pré-visualizar PDF"
                onClicked: dialog.form.previewPdf()
            }
            FooterAction {
                objectName: "whatsAppButton"
                compact: dialog.width < 480
                iconName: "chat"
                text: "WhatsApp"
                onClicked: dialog.form.share()
            }
            Button {
                text: "Fechar"
                flat: true
                onClicked: dialog.form.reject()
            }
        }
    }

    // A flat footer button with an icon before its text; in a narrow window the icon alone, its text
    // then shown as a tooltip, so the actions keep to two rows.
    component FooterAction: Button {
        id: action
        property string iconName
        property bool compact: false
        flat: true
        Accessible.name: text
        // A press hides the tip until the pointer leaves, so it is never drawn over the dialog it opened.
        property bool tipDismissed: false
        onPressed: tipDismissed = true
        onClicked: tipDismissed = true
        onHoveredChanged: if (!hovered) tipDismissed = false
        ToolTip.visible: compact && hovered && !tipDismissed
        ToolTip.delay: 500
        ToolTip.text: text
        contentItem: Row {
            spacing: 8
            Icon { name: action.iconName; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            Label {
                visible: !action.compact
                text: action.text
                color: Theme.primary
                font.pixelSize: 14
                font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
