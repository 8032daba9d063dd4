import QtQuick
import QtQuick.Controls

// A photo as an outlined chip: an image icon and the file name (elided in the middle), and a delete mark when
// the photo can be removed. A tap on the chip itself emits clicked().
AbstractButton {
    id: chip
    property bool removable: false
    signal removeClicked()

    leftPadding: 8
    rightPadding: removable ? 4 : 16
    implicitHeight: 32
    implicitWidth: Math.min(implicitContentWidth + leftPadding + rightPadding, 240)
    Accessible.name: text
    background: Rectangle {
        radius: 8
        color: chip.hovered && !chip.removable ? Theme.surfaceContainer : "transparent"
        border.width: 1
        border.color: Theme.outline
    }
    contentItem: Row {
        spacing: 6
        Icon { name: "image"; size: 18; anchors.verticalCenter: parent.verticalCenter }
        Label {
            width: Math.min(implicitWidth, chip.removable ? 160 : 190)
            text: chip.text
            elide: Text.ElideMiddle
            font.pixelSize: 14
            color: Theme.textOnSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        IconButton {
            objectName: "removePhotoButton"
            visible: chip.removable
            implicitWidth: 24
            implicitHeight: 24
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            tip: "Remover"
            onClicked: chip.removeClicked()
        }
    }
}
