import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The tab's creation button: extended (icon and text) on wide windows, round with a tooltip on narrow.
AbstractButton {
    id: button
    property string iconName
    property bool extended: true
    objectName: extended ? "extendedActionButton" : "roundActionButton"
    leftPadding: 16
    rightPadding: 16
    implicitHeight: 56
    implicitWidth: extended ? implicitContentWidth + leftPadding + rightPadding : 56
    Accessible.name: text
    // A press hides the tip until the pointer leaves, so it is never drawn over the dialog it opened.
    property bool tipDismissed: false
    onPressed: tipDismissed = true
    onClicked: tipDismissed = true
    onHoveredChanged: if (!hovered) tipDismissed = false
    ToolTip.visible: !extended && hovered && !tipDismissed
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
    contentItem: RowLayout {
        spacing: 12
        Icon {
            name: button.iconName
            color: Theme.textOnPrimaryContainer
            Layout.alignment: Qt.AlignCenter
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
