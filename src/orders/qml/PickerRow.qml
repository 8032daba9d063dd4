import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A row of a picker list: icon, title, optional subtitle, chevron, and a thin divider below.
Item {
    id: row
    objectName: "pickerRow"
    property string iconName
    property bool avatar: false
    property string title
    property string subtitle
    // The row the arrow keys marked: tinted, with a ring, as Enter will choose it.
    property bool marked: false
    signal chosen()
    implicitHeight: Math.max(56, content.implicitHeight + 16) + 1

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 1
        color: area.containsMouse || row.marked ? Theme.surfaceContainerHighest : "transparent"
        radius: row.marked ? 8 : 0
        border.width: row.marked ? 2 : 0
        border.color: Theme.primary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.chosen()
    }
    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 16
        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: row.avatar ? Theme.primaryContainer : "transparent"
            Icon {
                anchors.centerIn: parent
                name: row.iconName
                color: row.avatar ? Theme.textOnPrimaryContainer : Theme.textOnSurfaceVariant
            }
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Label {
                text: row.title
                font.pixelSize: 16
                color: Theme.textOnSurface
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Label {
                visible: row.subtitle.length > 0
                text: row.subtitle
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Icon { name: "chevron_right" }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.outlineVariant
    }
}
