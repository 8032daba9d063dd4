import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The work order details dialog over a C++ OrderDetailsForm: what is shown and enabled comes from
// the form's rules; the dialog only draws them.
AppDialog {
    id: dialog
    objectName: "orderDetailsDialog"
    readonly property bool ready: form !== null

    contentItem: ScrollView {
        id: scroller
        objectName: "detailsScroll"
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
                text: dialog.ready ? dialog.form.equipmentLine : ""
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
                enabled: dialog.ready && dialog.form.intakeEnabled
                text: dialog.ready ? dialog.form.complaintText : ""
                onEdited: dialog.form.complaintText = text
            }
            OutlineButton {
                objectName: "dueButton"
                Layout.topMargin: 8
                iconName: "calendar_today"
                text: dialog.ready ? dialog.form.dueButtonText : ""
                enabled: dialog.ready && dialog.form.intakeEnabled
                onClicked: dialog.form.pickDueDay()
            }
            OutlinedField {
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Acompanha (itens recebidos junto)"
                lines: 2
                enabled: dialog.ready && dialog.form.sharedTextsEnabled
                text: dialog.ready ? dialog.form.accompaniedItemsText : ""
                onEdited: dialog.form.accompaniedItemsText = text
            }
            OutlinedField {
                objectName: "passwordField"
                visible: dialog.ready && dialog.form.passwordShown
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Senha do equipamento"
                obscureText: dialog.ready && !dialog.form.passwordVisible
                enabled: dialog.ready && dialog.form.passwordEditable
                text: dialog.ready ? dialog.form.passwordText : ""
                onEdited: dialog.form.passwordText = text
                trailing: [
                    IconButton {
                        objectName: "eyeButton"
                        implicitWidth: 40
                        implicitHeight: 40
                        iconName: dialog.ready && dialog.form.passwordVisible ? "visibility_off" : "visibility"
                        onClicked: dialog.form.togglePasswordVisible()
                    }
                ]
            }
            CheckBox {
                objectName: "noPasswordBox"
                visible: dialog.ready && dialog.form.passwordShown
                Layout.leftMargin: -8
                text: "Equipamento não possui senha"
                enabled: dialog.ready && dialog.form.passwordEditable
                checked: dialog.ready && dialog.form.noPassword
                onToggled: dialog.form.noPassword = checked
            }
            RowLayout {
                objectName: "maskedPasswordRow"
                visible: dialog.ready && dialog.form.maskedPasswordShown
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
                visible: dialog.ready && dialog.form.technicalShown
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Diagnóstico"
                lines: 3
                enabled: dialog.ready && dialog.form.technicalEnabled
                text: dialog.ready ? dialog.form.diagnosisText : ""
                onEdited: dialog.form.diagnosisText = text
            }
            OutlinedField {
                objectName: "solutionField"
                visible: dialog.ready && dialog.form.technicalShown
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Solução realizada"
                lines: 3
                enabled: dialog.ready && dialog.form.technicalEnabled
                text: dialog.ready ? dialog.form.solutionText : ""
                onEdited: dialog.form.solutionText = text
            }
            OutlinedField {
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Observações"
                lines: 3
                enabled: dialog.ready && dialog.form.sharedTextsEnabled
                text: dialog.ready ? dialog.form.observationsText : ""
                onEdited: dialog.form.observationsText = text
            }

            RowLayout {
                objectName: "technicianRow"
                visible: dialog.ready && dialog.form.technicianRowShown
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                Icon { name: "assignment_ind"; size: 20 }
                Label {
                    Layout.fillWidth: true
                    text: dialog.ready ? dialog.form.technicianText : ""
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
                visible: dialog.ready && dialog.form.claimShown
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
                    model: dialog.ready ? dialog.form.photos : []
                    delegate: PhotoChip {
                        required property var modelData
                        objectName: "photoChip_" + modelData.index
                        text: modelData.label
                        onClicked: dialog.form.openPhoto(modelData.index)
                    }
                }
            }
            OutlineButton {
                objectName: "addPhotosButton"
                visible: dialog.ready && dialog.form.addPhotosShown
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
                text: "Nenhum item associado."
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
            }
            Repeater {
                id: itemRepeater
                model: dialog.ready ? dialog.form.items : []
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    spacing: 0
                    Label {
                        Layout.fillWidth: true
                        text: modelData.title
                        font.pixelSize: 14
                        color: Theme.textOnSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.subtitle
                        font.pixelSize: 12
                        color: Theme.textOnSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
            }
            Item { implicitHeight: 8 }
        }
    }

    // "Fechar", "WhatsApp", then "Salvar alterações", in this order at the right.
    footer: Item {
        implicitHeight: actionRow.implicitHeight + 24
        RowLayout {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Button {
                text: "Fechar"
                flat: true
                onClicked: dialog.form.reject()
            }
            Button {
                objectName: "whatsAppButton"
                flat: true
                contentItem: Row {
                    spacing: 8
                    Icon { name: "chat"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Label {
                        text: "WhatsApp"
                        color: Theme.primary
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: dialog.form.share()
            }
            Button {
                objectName: "saveOrderButton"
                visible: dialog.ready && dialog.form.saveShown
                text: "Salvar alterações"
                highlighted: true
                onClicked: dialog.form.submit()
            }
        }
    }
}
