import QtQuick
import QtQuick.Controls

// A Material outlined button with a leading icon, sized to its text.
AbstractButton {
    id: button
    property string iconName
    leftPadding: 16
    rightPadding: 24
    implicitHeight: 40
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    opacity: enabled ? 1 : 0.5
    background: Rectangle {
        radius: 20
        color: button.down ? Theme.surfaceContainer : (button.hovered && button.enabled ? Theme.surfaceContainerLow : "transparent")
        border.width: 1
        border.color: Theme.outline
    }
    contentItem: Row {
        spacing: 8
        Icon {
            name: button.iconName
            size: 18
            color: Theme.primary
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: button.text
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.primary
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
