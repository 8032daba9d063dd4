pragma Singleton
import QtQuick

// The Material 3 light scheme generated from the seed colour #176B68.
QtObject {
    readonly property color primary: "#006A67"
    readonly property color textOnPrimary: "#FFFFFF"
    readonly property color primaryContainer: "#9CF1ED"
    readonly property color textOnPrimaryContainer: "#00504D"
    readonly property color secondary: "#4A6361"
    readonly property color secondaryContainer: "#CCE8E6"
    readonly property color textOnSecondaryContainer: "#324B4A"
    readonly property color tertiary: "#49607B"
    readonly property color tertiaryContainer: "#D1E4FF"
    readonly property color error: "#BA1A1A"
    readonly property color textOnError: "#FFFFFF"
    readonly property color errorContainer: "#FFDAD6"
    readonly property color textOnErrorContainer: "#410002"
    readonly property color surface: "#F4FBF9"
    readonly property color background: "#F4FBF9"
    readonly property color textOnSurface: "#161D1C"
    readonly property color surfaceVariant: "#DAE5E3"
    readonly property color textOnSurfaceVariant: "#3F4948"
    readonly property color outline: "#6F7978"
    readonly property color outlineVariant: "#BEC9C7"
    readonly property color inverseSurface: "#2B3231"
    readonly property color inversePrimary: "#80D5D0"
    readonly property color surfaceContainerLowest: "#FFFFFF"
    readonly property color surfaceContainerLow: "#EFF5F3"
    readonly property color surfaceContainer: "#E9EFEE"
    readonly property color surfaceContainerHigh: "#E3E9E8"
    readonly property color surfaceContainerHighest: "#DDE4E2"
    readonly property color dueSoon: "#FF5722"

    readonly property string iconFont: "Material Icons"
    readonly property int narrowBelow: 700
}
