pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Usuários da empresa": one row per user with its state, role and modules; "Adicionar usuário" in
// the title and "Editar acesso" on every row but the owner's open the user editor.
AppDialog {
    id: dialog
    required property UsersForm form
    dialogForm: form
    objectName: "usersDialog"
    header: RowLayout {
        spacing: 8
        Label {
            text: dialog.title
            leftPadding: 24
            topPadding: 24
            bottomPadding: 8
            font.pixelSize: 24
            color: Theme.textOnSurface
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        IconButton {
            objectName: "addUserButton"
            iconName: "person_add"
            tip: "Adicionar usuário"
            iconColor: Theme.primary
            onClicked: dialog.form.addUser()
            Layout.rightMargin: 16
            Layout.topMargin: 16
        }
    }
    Item {
        anchors.fill: parent
        implicitWidth: 560
        implicitHeight: 440
        ListView {
            id: list
            objectName: "usersList"
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.form.users
            visible: count > 0
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: row
                objectName: "userRow"
                required property string username
                required property string subtitle
                required property bool active
                required property bool editable
                required property int index
                width: ListView.view.width
                implicitHeight: Math.max(64, content.implicitHeight + 16) + 1
                RowLayout {
                    id: content
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 8
                    anchors.rightMargin: 4
                    spacing: 16
                    Icon {
                        objectName: "userStateIcon"
                        name: row.active ? "person" : "person_off"
                        color: row.active ? Theme.textOnSurfaceVariant : Theme.outline
                    }
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            objectName: "userRowName"
                            text: row.username
                            font.pixelSize: 16
                            color: Theme.textOnSurface
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "userSubtitle"
                            text: row.subtitle
                            font.pixelSize: 14
                            color: Theme.textOnSurfaceVariant
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    IconButton {
                        objectName: "editUserButton"
                        visible: row.editable
                        iconName: "edit"
                        tip: "Editar acesso"
                        onClicked: dialog.form.editUser(row.index)
                    }
                }
                Rectangle {
                    visible: row.index < list.count - 1
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.outlineVariant
                }
            }
        }
        Label {
            objectName: "usersEmptyText"
            anchors.centerIn: parent
            visible: list.count === 0
            text: "Nenhum usuário cadastrado."
            color: Theme.textOnSurfaceVariant
        }
    }
    footer: Item {
        implicitHeight: 72
        RegistryButton {
            objectName: "closeUsersButton"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "Fechar"
            onClicked: dialog.form.reject()
        }
    }
}
