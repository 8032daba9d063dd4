import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A record's card in a registry list: an icon, a title, a subtitle and buttons at the right.
// A tap anywhere but on the buttons opens the record.
Rectangle {
    id: card
    property string iconName
    property string title
    property string subtitle
    property int subtitleLines: 1
    // An optional last line whose start is cut when too long while its end stays whole.
    property string noteText
    property string noteEnd
    default property alias actions: actionRow.data
    signal opened()

    implicitHeight: Math.max(72, row.implicitHeight + 24)
    radius: 12
    color: area.containsMouse ? Theme.surfaceContainer : Theme.surfaceContainerLow
    border.color: Theme.outlineVariant

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.opened()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 16

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: Theme.secondaryContainer
            Layout.alignment: Qt.AlignVCenter
            Icon {
                anchors.centerIn: parent
                name: card.iconName
                color: Theme.textOnSecondaryContainer
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Label {
                objectName: "cardTitle"
                text: card.title
                font.pixelSize: 16
                color: Theme.textOnSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "cardSubtitle"
                visible: text.length > 0
                text: card.subtitle
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: card.subtitleLines
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            RowLayout {
                visible: card.noteEnd.length > 0
                spacing: 0
                Layout.fillWidth: true
                Label {
                    text: card.noteText
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                }
                Label {
                    objectName: "cardNoteEnd"
                    text: card.noteEnd
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                }
                Item { Layout.fillWidth: true }
            }
        }
        Row {
            id: actionRow
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
