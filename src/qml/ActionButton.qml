import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The tab's creation button: extended (icon and text) on wide windows, round with a tooltip on narrow.
AbstractButton {
    id: button
    property string iconName
    property bool extended: true
    objectName: extended ? "extendedActionButton" : "roundActionButton"
    implicitHeight: 56
    implicitWidth: extended ? row.implicitWidth + 32 : 56
    Accessible.name: text
    ToolTip.visible: !extended && hovered
    ToolTip.text: text

    background: Rectangle {
        radius: button.extended ? 16 : 28
        color: button.down ? Qt.darker(Theme.primaryContainer, 1.08) : (button.hovered ? Qt.darker(Theme.primaryContainer, 1.04) : Theme.primaryContainer)
        layer.enabled: true
        border.width: 0
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            radius: parent.radius
            color: "#33000000"
        }
    }
    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 12
            Icon {
                name: button.iconName
                color: Theme.textOnPrimaryContainer
            }
            Label {
                visible: button.extended
                text: button.text
                color: Theme.textOnPrimaryContainer
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }
}
