import QtQuick
import QtQuick.Controls

// The transient message bar. Messages that follow one another wait their turn, so each one stays
// on screen for the whole display time.
Rectangle {
    id: bar
    property alias text: label.text
    property int displayMs: 4000
    // Messages not shown yet, oldest first.
    // The messages waiting for the bar, oldest first: a JavaScript queue (a list of strings is no QML
    // property type before Qt 6.5).
    property var pending: []
    readonly property bool showing: hideTimer.running || gapTimer.running
    objectName: "snackbar"
    // Clicks go through to what lies below (a dialog's buttons under the message on a short window).
    enabled: false
    visible: opacity > 0
    opacity: 0
    radius: 4
    color: Theme.inverseSurface
    width: Math.min(parent ? parent.width - 24 : 600, Math.max(344, label.implicitWidth + 32))
    height: label.implicitHeight + 28

    function show(message) {
        pending.push(message)
        if (!showing)
            showNext()
    }

    function showNext() {
        if (pending.length === 0)
            return
        label.text = pending.shift()
        opacity = 1
        hideTimer.restart()
    }

    Behavior on opacity { NumberAnimation { duration: 150 } }
    Timer {
        id: hideTimer
        interval: bar.displayMs
        onTriggered: {
            bar.opacity = 0
            if (bar.pending.length > 0)
                gapTimer.restart()
        }
    }
    // A short blank between two messages, so the change of text is noticed.
    Timer {
        id: gapTimer
        interval: 250
        onTriggered: bar.showNext()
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
