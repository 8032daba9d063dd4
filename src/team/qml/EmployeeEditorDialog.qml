pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The user editor: name and initial password (new user) or the active switch and an optional new
// password (existing user), the role preset, the modules and the detailed permissions. The save is
// checked and sent while the dialog stays open.
AppDialog {
    id: dialog
    required property EmployeeForm form
    dialogForm: form
    objectName: "employeeEditorDialog"
    defaultButton: saveButton
    FormScrollView {
        id: scroll
        objectName: "employeeEditorScroll"
        anchors.fill: parent
        implicitWidth: 470
        implicitHeight: column.implicitHeight
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0

            OutlinedField {
                objectName: "usernameField"
                visible: dialog.form.creating
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: dialog.form.username.label
                text: dialog.form.username.text
                onEdited: text => dialog.form.username.text = text
                onAccepted: dialog.pressDefault()
            }
            Switch {
                objectName: "activeSwitch"
                visible: !dialog.form.creating
                text: "Acesso ativo"
                checked: dialog.form.active
                onToggled: dialog.form.active = checked
                Layout.fillWidth: true
                Layout.leftMargin: -8
            }
            Label {
                visible: !dialog.form.creating
                text: "Desative para bloquear imediatamente o login deste funcionário."
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.bottomMargin: 4
            }
            OutlinedField {
                objectName: "passwordField"
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: dialog.form.password.label
                obscureText: true
                text: dialog.form.password.text
                onEdited: text => dialog.form.password.text = text
                onAccepted: dialog.pressDefault()
            }

            Label {
                text: "Perfil"
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                Layout.topMargin: 16
            }
            ComboBox {
                objectName: "roleSelector"
                model: dialog.form.roleLabels
                currentIndex: dialog.form.roleIndex
                onActivated: index => dialog.form.roleIndex = index
                Layout.fillWidth: true
            }

            Label {
                text: "Módulos permitidos"
                font.bold: true
                font.pixelSize: 16
                color: Theme.textOnSurface
                Layout.topMargin: 16
            }
            Repeater {
                model: dialog.form.moduleLabels
                delegate: CheckBox {
                    required property string modelData
                    required property int index
                    objectName: "moduleBox_" + index
                    text: modelData
                    checked: dialog.form.moduleTicks[index] === true
                    onToggled: dialog.form.setModuleTicked(index, checked)
                    Layout.fillWidth: true
                    Layout.leftMargin: -8
                }
            }

            Label {
                text: "Permissões detalhadas"
                font.bold: true
                font.pixelSize: 16
                color: Theme.textOnSurface
                Layout.topMargin: 16
            }
            Repeater {
                model: dialog.form.permissionLabels
                delegate: CheckBox {
                    required property string modelData
                    required property int index
                    objectName: "permissionBox_" + index
                    text: modelData
                    topPadding: 2
                    bottomPadding: 2
                    checked: dialog.form.permissionTicks[index] === true
                    onToggled: dialog.form.setPermissionTicked(index, checked)
                    Layout.fillWidth: true
                    Layout.leftMargin: -8
                }
            }
        }
    }
    footer: Item {
        implicitHeight: 72
        RowLayout {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            RegistryButton {
                objectName: "cancelEmployeeButton"
                text: "Cancelar"
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                id: saveButton
                objectName: "saveEmployeeButton"
                filled: true
                enabled: !dialog.form.saving
                text: dialog.form.confirmText
                onClicked: dialog.form.submit()
            }
        }
    }
}
