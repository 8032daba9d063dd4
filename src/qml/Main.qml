import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import KovraDunel

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Kovra Dunel"

    readonly property bool wide: width >= Theme.narrowBelow

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.textOnSurface
    color: Theme.surface
    font.capitalization: Font.MixedCase

    // The selected tab's view, as its subsystem registered it; empty while the content area shows
    // something else, or for a tab without a view.
    readonly property string tabView: Session.contentState === HomeScreen.TabContent
                                      ? MainScreen.tabView(MainScreen.selectedTab) : ""

    header: ToolBar {
        objectName: "appBar"
        Material.background: Theme.surface
        Material.foreground: Theme.textOnSurface
        Material.elevation: 0
        implicitHeight: 64
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 4
            Label {
                objectName: "appBarTitle"
                text: MainScreen.title
                font.pixelSize: 22
                color: Theme.textOnSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "companyName"
                visible: Session.hasToken && window.wide && Session.companyName.length > 0
                text: Session.companyName
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.textOnSurfaceVariant
                Layout.rightMargin: 8
            }
            Label {
                objectName: "userName"
                visible: Session.hasToken && Session.username.length > 0
                text: Session.username
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
                Layout.rightMargin: 8
                HoverHandler { id: userHover }
                ToolTip.visible: userHover.hovered
                ToolTip.text: "Usuário conectado"
            }
            // The subsystems' operations for this user ("Configurações da empresa", ...).
            Repeater {
                model: MainScreen.barButtons
                IconButton {
                    required property string modelData
                    objectName: MainScreen.buttonObjectName(modelData)
                    iconName: MainScreen.buttonIcon(modelData)
                    tip: MainScreen.buttonTip(modelData)
                    onClicked: MainScreen.runOperation(modelData)
                }
            }
            IconButton {
                objectName: "refreshButton"
                visible: Session.hasToken
                iconName: "refresh"
                tip: "Atualizar"
                onClicked: Session.startReload()
            }
            IconButton {
                objectName: "signOutButton"
                visible: Session.hasToken
                iconName: "logout"
                tip: "Sair"
                onClicked: Session.startSignOut()
            }
        }
    }

    footer: NavigationBar {
        visible: !window.wide && MainScreen.barAllowed
        height: visible ? implicitHeight : 0
        entries: MainScreen.barEntries
        currentIndex: MainScreen.selectedPosition
        onActivated: position => MainScreen.selectPosition(position)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavigationRail {
            visible: window.wide && MainScreen.railAllowed
            Layout.fillHeight: true
            entries: MainScreen.railEntries
            currentIndex: MainScreen.selectedPosition
            onActivated: position => MainScreen.selectPosition(position)
        }
        Rectangle {
            visible: window.wide && MainScreen.railAllowed
            Layout.fillHeight: true
            width: 1
            color: Theme.outlineVariant
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            // A slow step started from the window (not from a dialog) runs: shown at once.
            ProgressBar {
                objectName: "windowBusy"
                Layout.fillWidth: true
                visible: MainScreen.working
                indeterminate: true
            }
            OutdatedBanner { Layout.fillWidth: true }
            // The selected tab's view; loaded again only when the tab changes.
            Loader {
                objectName: "tabContent"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: active
                active: window.tabView.length > 0
                source: window.tabView
            }
            // Everything else the content area shows.
            Loader {
                objectName: "content"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: active
                active: window.tabView.length === 0
                sourceComponent: {
                    switch (Session.contentState) {
                    case HomeScreen.Starting:
                    case HomeScreen.Loading:
                        return progress
                    case HomeScreen.SignIn:
                        return authView
                    case HomeScreen.NoModules:
                        return noModules
                    case HomeScreen.LoadError:
                        return errorCard
                    }
                    return emptyTab
                }
            }
        }
    }

    ActionButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: MainScreen.actionText.length > 0
        extended: window.wide
        text: MainScreen.actionText
        iconName: MainScreen.actionIcon
        onClicked: MainScreen.runAction()
    }

    // In the overlay, above every dialog and its dim. It sits at the bottom, clear of the bottom bar,
    // unless a dialog is open or the window is narrow: dialogs keep their buttons at the bottom, so
    // then it sits at the top.
    Snackbar {
        id: snackbar
        parent: Overlay.overlay
        anchors.horizontalCenter: parent.horizontalCenter
        // Without a dialog: at the bottom of a wide window, at the top of a narrow one (clear of the
        // bottom bar). Over a dialog: above it where there is room, else below it, else just under its
        // title, so the title always stays readable.
        y: {
            const open = dialogHost.topDialog
            if (!open)
                return window.wide ? parent.height - height - 16 - (window.footer.visible ? window.footer.height : 0)
                                   : 16
            const gap = 8
            if (open.y >= height + 2 * gap)
                return open.y - height - gap
            const below = open.y + open.height + gap
            if (below + height + gap <= parent.height)
                return below
            return open.y + (open.header && open.header.visible ? open.header.height : 0)
        }
        z: 1000
    }

    DialogHost { id: dialogHost; anchors.fill: parent }

    FocusRing { parent: Overlay.overlay }

    Connections {
        target: QmlUi
        function onMessageRequested(text) { snackbar.show(text) }
        function onDialogRequested(form) { dialogHost.open(form) }
    }

    Component {
        id: progress
        Item {
            objectName: "progress"
            BusyIndicator { anchors.centerIn: parent; running: true }
        }
    }
    Component { id: authView; AuthView {} }
    Component { id: errorCard; ErrorCard {} }
    Component { id: emptyTab; Item { objectName: "emptyTab" } }
    Component {
        id: noModules
        Item {
            objectName: "noModules"
            Label {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textOnSurfaceVariant
                text: "Nenhum módulo funcional está liberado para este usuário. Peça ao usuário principal para ajustar os acessos."
            }
        }
    }
}
