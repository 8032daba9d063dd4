import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// Shown when the session could not reach the backend and nothing is loaded.
Item {
    objectName: "errorCard"
    Rectangle {
        width: Math.min(560, parent.width - 32)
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
                name: "cloud_off"
                size: 44
                color: Theme.error
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: "Não conectado à API"
                font.pixelSize: 20
                color: Theme.textOnSurface
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "errorCardText"
                text: Session.loadError
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textOnSurfaceVariant
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Button {
                    objectName: "retryButton"
                    highlighted: true
                    text: "Tentar novamente"
                    icon.source: ""
                    contentItem: RowLayout {
                        spacing: 8
                        Icon { name: "refresh"; color: Theme.textOnPrimary; size: 18 }
                        Label { text: "Tentar novamente"; color: Theme.textOnPrimary; font.weight: Font.Medium }
                    }
                    onClicked: Session.startReload()
                }
                Button {
                    objectName: "errorSignOutButton"
                    text: "Sair"
                    flat: true
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: "transparent"
                        border.color: Theme.outline
                    }
                    onClicked: Session.startSignOut()
                }
            }
        }
    }
}
