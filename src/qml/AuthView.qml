import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The sign-in card.
Item {
    id: view
    objectName: "authView"

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, card.height + 48)
        clip: true
        Rectangle {
            id: card
            objectName: "authCard"
            width: Math.min(500, view.width - 32)
            height: column.implicitHeight + 48
            anchors.centerIn: parent
            radius: 12
            color: Theme.surfaceContainerLow
            border.color: Theme.outlineVariant

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12

                Icon {
                    name: "business"
                    size: 42
                    color: Theme.primary
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: "Acesso do cliente"
                    font.pixelSize: 22
                    color: Theme.textOnSurface
                    Layout.alignment: Qt.AlignHCenter
                }
                OutlinedField {
                    id: userField
                    objectName: "loginUser"
                    Layout.fillWidth: true
                    label: "Usuário"
                    surfaceColor: card.color
                    text: Session.signInForm.userText
                    onEdited: text => Session.signInForm.userText = text
                    onAccepted: passwordField.forceActiveFocus()
                }
                OutlinedField {
                    id: passwordField
                    objectName: "loginPassword"
                    Layout.fillWidth: true
                    label: "Senha"
                    surfaceColor: card.color
                    obscureText: true
                    text: Session.signInForm.passwordText
                    onEdited: text => Session.signInForm.passwordText = text
                    onAccepted: Session.startSignIn()
                }
                Label {
                    text: "A senha não é salva neste dispositivo."
                    color: Theme.textOnSurfaceVariant
                    font.pixelSize: 13
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "authError"
                    visible: Session.hasLoadError && !Session.hasToken
                    text: Session.loadError
                    color: Theme.error
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    enabled: !Session.signingIn
                    highlighted: true
                    text: Session.signingIn ? "" : "Entrar"
                    onClicked: Session.startSignIn()
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        running: Session.signingIn
                        visible: Session.signingIn
                    }
                }
            }
        }
    }
}
