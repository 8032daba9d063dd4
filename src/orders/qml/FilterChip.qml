import QtQuick
import QtQuick.Controls

// A Material 3 filter chip: outlined when off, tinted with a check mark when on.
AbstractButton {
    id: chip
    property bool selected: false
    leftPadding: selected ? 8 : 16
    rightPadding: selected ? 20 : 16
    implicitHeight: 32
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    Accessible.role: Accessible.CheckBox
    Accessible.checked: selected

    background: Rectangle {
        radius: 8
        color: chip.selected ? Theme.secondaryContainer
              : (chip.hovered ? Theme.surfaceContainer : "transparent")
        border.width: chip.selected ? 0 : 1
        border.color: Theme.outline
    }
    contentItem: Row {
        spacing: 6
        Icon {
            visible: chip.selected
            name: "check"
            size: 18
            color: Theme.textOnSecondaryContainer
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            text: chip.text
            font.pixelSize: 14
            font.weight: Font.Medium
            color: chip.selected ? Theme.textOnSecondaryContainer : Theme.textOnSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
