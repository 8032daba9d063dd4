pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import KovraDunel

// One work order: badge, customer, status and technician, due date (red when overdue, deep orange
// when due soon), equipment, complaint, and the quick actions the user's rights allow.
Rectangle {
    id: cardItem
    // The list model's roles for this order's row.
    required property int index
    required property string badge
    required property string title
    required property string statusLine
    required property string dueLabel
    required property string dueStyle
    required property string equipment
    required property string complaint
    required property bool showClaim
    required property bool showReassign
    required property bool showStatusMenu
    // On narrow cards the actions move under the texts so the lines keep their width.
    readonly property bool compact: width < 720
    objectName: "orderCard_" + badge
    implicitHeight: layout.implicitHeight + 24
    radius: 12
    color: tap.pressed ? Theme.surfaceContainer : Theme.surfaceContainerLow
    border.width: 1
    border.color: Theme.outlineVariant

    TapHandler {
        id: tap
        onTapped: Orders.startShowOrder(cardItem.index)
    }

    // Plain positioners rather than layouts: the text column must always take the width the
    // actions leave, also after the window changes between wide and narrow.
    Column {
        id: layout
        x: 16
        y: 12
        width: parent.width - 28
        spacing: 4

        Item {
            id: topRow
            width: parent.width
            height: Math.max(texts.implicitHeight, badge.height + 2)
            Rectangle {
                id: badge
                y: 2
                width: Math.max(44, badgeText.implicitWidth + 16)
                height: 44
                radius: 22
                color: Theme.primaryContainer
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: cardItem.badge
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.textOnPrimaryContainer
                }
            }
            ActionsRow {
                id: inlineActions
                row: cardItem.index
                showClaim: cardItem.showClaim
                showReassign: cardItem.showReassign
                showStatusMenu: cardItem.showStatusMenu
                visible: !cardItem.compact
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                id: texts
                x: badge.width + 16
                width: topRow.width - x - (inlineActions.visible ? inlineActions.width + 8 : 0)
                spacing: 2
                Label {
                    objectName: "cardTitle"
                    width: parent.width
                    text: cardItem.title
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: Theme.textOnSurface
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    text: cardItem.statusLine
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "dueLine"
                    width: parent.width
                    text: cardItem.dueLabel
                    font.pixelSize: 14
                    font.weight: cardItem.dueStyle === "normal" ? Font.Normal : Font.Bold
                    color: cardItem.dueStyle === "overdue" ? Theme.error
                          : cardItem.dueStyle === "soon" ? Theme.dueSoon : Theme.textOnSurfaceVariant
                    // Wrapped, never cut: the date is what the line is for.
                    wrapMode: Text.Wrap
                }
                Label {
                    width: parent.width
                    visible: text.length > 0
                    text: cardItem.equipment
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    elide: Text.ElideRight
                }
                Label {
                    width: parent.width
                    visible: text.length > 0
                    text: cardItem.complaint
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
        ActionsRow {
            row: cardItem.index
            showClaim: cardItem.showClaim
            showReassign: cardItem.showReassign
            showStatusMenu: cardItem.showStatusMenu
            anchors.right: parent.right
            visible: cardItem.compact && (cardItem.showClaim || cardItem.showReassign
                                          || cardItem.showStatusMenu)
        }
    }

    // The card's quick actions, placed beside the texts or under them; what they read of the card is
    // handed in where they are placed.
    component ActionsRow: Row {
            id: actions
            required property int row
            required property bool showClaim
            required property bool showReassign
            required property bool showStatusMenu
            spacing: 0
            Button {
                objectName: "claimButton"
                visible: actions.showClaim
                flat: true
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Row {
                    spacing: 8
                    Icon { name: "assignment_ind"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Label {
                        text: "Pegar para mim"
                        color: Theme.primary
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: Orders.startClaim(actions.row)
            }
            IconButton {
                objectName: "reassignButton"
                visible: actions.showReassign
                iconName: "supervisor_account"
                tip: "Atribuir/reatribuir técnico"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: Orders.startReassign(actions.row)
            }
            IconButton {
                id: menuButton
                objectName: "statusMenuButton"
                visible: actions.showStatusMenu
                iconName: "more_vert"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: statusMenu.open()
                AppMenu {
                    id: statusMenu
                    y: menuButton.height
                    Repeater {
                        model: Orders.list.statusMenu()
                        delegate: MenuItem {
                            required property var modelData // a statusChoice (Qt 6.4 QML takes no C++ value type as a property type)
                            text: modelData.label
                            onTriggered: Orders.startChangeStatus(actions.row, modelData.status)
                        }
                    }
                }
            }
        }
}
