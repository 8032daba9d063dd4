import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A section that opens and closes on its title, holding a JSON text that can be selected and copied.
ColumnLayout {
    id: section
    property string title
    property string json
    property bool expanded: true
    signal toggled()
    spacing: 0

    Rectangle {
        objectName: "sectionHeader"
        implicitHeight: 48
        radius: 8
        color: headerArea.containsMouse ? Theme.surfaceContainer : "transparent"
        Layout.fillWidth: true
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            spacing: 8
            Icon {
                name: section.expanded ? "expand_less" : "expand_more"
            }
            Label {
                text: section.title
                font.pixelSize: 15
                font.weight: Font.Medium
                color: Theme.textOnSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        MouseArea {
            id: headerArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: section.toggled()
        }
    }
    Rectangle {
        visible: section.expanded
        implicitHeight: jsonText.implicitHeight + 16
        radius: 8
        color: Theme.surfaceContainerLowest
        border.color: Theme.outlineVariant
        Layout.fillWidth: true
        TextEdit {
            id: jsonText
            objectName: "sectionJson"
            x: 8
            y: 8
            width: parent.width - 16
            text: section.json
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.textOnPrimaryContainer
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: 12
            color: Theme.textOnSurface
        }
    }
}
