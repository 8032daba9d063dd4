import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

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

    // The view of each tab, by tab id; a tab without a view yet shows an empty area.
    readonly property var tabViews: ({
        [Screen.OrdersTab]: ordersView,
        [Screen.CustomersTab]: customersView,
        [Screen.EquipmentTab]: equipmentView,
        [Screen.ServicesTab]: servicesView
    })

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
                text: session.title
                font.pixelSize: 22
                color: Theme.textOnSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "companyName"
                visible: session.hasToken && window.wide && session.companyName.length > 0
                text: session.companyName
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.textOnSurfaceVariant
                Layout.rightMargin: 8
            }
            Label {
                objectName: "userName"
                visible: session.hasToken && session.username.length > 0
                text: session.username
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
                Layout.rightMargin: 8
                HoverHandler { id: userHover }
                ToolTip.visible: userHover.hovered
                ToolTip.text: "Usuário conectado"
            }
            IconButton {
                objectName: "companySettingsButton"
                visible: session.hasToken && session.isOwner && session.hasOperation("companyProductSettings")
                iconName: "settings"
                tip: "Configurações da empresa"
                onClicked: session.runOperation("companyProductSettings")
            }
            IconButton {
                objectName: "teamAccessButton"
                visible: session.hasToken && session.isOwner && session.hasOperation("manageUsers")
                iconName: "manage_accounts"
                tip: "Acessos da equipe"
                onClicked: session.runOperation("manageUsers")
            }
            IconButton {
                objectName: "refreshButton"
                visible: session.hasToken
                iconName: "refresh"
                tip: "Atualizar"
                onClicked: session.startReload()
            }
            IconButton {
                objectName: "signOutButton"
                visible: session.hasToken
                iconName: "logout"
                tip: "Sair"
                onClicked: session.startSignOut()
            }
        }
    }

    footer: NavigationBar {
        visible: !window.wide && session.barAllowed
        height: visible ? implicitHeight : 0
        entries: session.barEntries
        currentIndex: session.selectedPosition
        onActivated: position => session.selectPosition(position)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavigationRail {
            visible: window.wide && session.railAllowed
            Layout.fillHeight: true
            entries: session.railEntries
            currentIndex: session.selectedPosition
            onActivated: position => session.selectPosition(position)
        }
        Rectangle {
            visible: window.wide && session.railAllowed
            Layout.fillHeight: true
            width: 1
            color: Theme.outlineVariant
        }

        Loader {
            id: content
            objectName: "content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (session.contentState) {
                case Screen.Starting:
                case Screen.Loading:
                    return progress
                case Screen.SignIn:
                    return authView
                case Screen.NoModules:
                    return noModules
                case Screen.LoadError:
                    return errorCard
                }
                return window.tabViews[session.selectedTab] || emptyTab
            }
        }
    }

    ActionButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: session.actionText.length > 0
        extended: window.wide
        text: session.actionText
        iconName: session.actionIcon
        onClicked: session.runAction()
    }

    // In the overlay, above every dialog and its dim, and clear of the bottom bar.
    Snackbar {
        id: snackbar
        parent: Overlay.overlay
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16 + (window.footer.visible ? window.footer.height : 0)
        z: 1000
    }

    DialogHost { id: dialogHost; anchors.fill: parent }

    Connections {
        target: qmlUi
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
    Component { id: ordersView; OrdersView {} }
    Component { id: customersView; CustomersView {} }
    Component { id: equipmentView; EquipmentView {} }
    Component { id: servicesView; ServicesView {} }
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
