import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import KovraDunel

// Over the lists when the last update failed and the lists on screen are those loaded before: says
// so, with the reason, until an update goes through.
Rectangle {
    id: banner
    objectName: "outdatedBanner"
    visible: Session.listsOutdated
    implicitHeight: visible ? row.implicitHeight + 16 : 0
    color: Theme.errorContainer
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 12
        Icon {
            name: "cloud_off"
            size: 20
            color: Theme.textOnErrorContainer
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "outdatedText"
                Layout.fillWidth: true
                text: "Não foi possível atualizar as listas. Os dados na tela podem estar desatualizados."
                wrapMode: Text.Wrap
                color: Theme.textOnErrorContainer
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Label {
                objectName: "outdatedReason"
                Layout.fillWidth: true
                visible: text.length > 0
                text: Session.loadError
                wrapMode: Text.Wrap
                color: Theme.textOnErrorContainer
                font.pixelSize: 13
            }
        }
        Button {
            objectName: "outdatedRetryButton"
            text: "Tentar novamente"
            flat: true
            Material.foreground: Theme.textOnErrorContainer
            onClicked: Session.startReload()
        }
    }
}
