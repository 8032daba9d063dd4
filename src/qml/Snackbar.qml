import QtQuick
import QtQuick.Controls

// The transient message bar. A new message replaces the one on screen.
Rectangle {
    id: bar
    property alias text: label.text
    property int displayMs: 4000
    objectName: "snackbar"
    visible: opacity > 0
    opacity: 0
    radius: 4
    color: Theme.inverseSurface
    width: Math.min(parent ? parent.width - 24 : 600, Math.max(344, label.implicitWidth + 32))
    height: label.implicitHeight + 28

    function show(message) {
        label.text = message
        opacity = 1
        hideTimer.restart()
    }

    Behavior on opacity { NumberAnimation { duration: 150 } }
    Timer {
        id: hideTimer
        interval: bar.displayMs
        onTriggered: bar.opacity = 0
    }
    Label {
        id: label
        anchors.fill: parent
        anchors.margins: 14
        anchors.leftMargin: 16
        wrapMode: Text.Wrap
        color: "#EFF1F0"
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
    }
}
