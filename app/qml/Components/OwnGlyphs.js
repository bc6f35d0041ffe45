// Our own drawings for the icon code points that the installed icon font lacks: the product font's
// node-type, trajectory and chevron glyphs, the undock marker and the flip arrows. Each is SVG path data on a 24 × 24
// grid: "stroke" is drawn with round 2-unit lines, "fill" is filled.
.pragma library

var shapes = {
    // Joint: a ball between two bone stubs.
    "\ue81a": { stroke: "M3 21 L8.5 15.5 M15.5 8.5 L21 3 M17 12 A5 5 0 1 1 7 12 A5 5 0 1 1 17 12",
                fill: "M14 12 A2 2 0 1 1 10 12 A2 2 0 1 1 14 12 Z" },
    // Skeleton: a skull.
    "\uf54c": { stroke: "M5 13 A7 7.5 0 1 1 19 13 L19 15 L16 16.5 L16 20.5 L8 20.5 L8 16.5 L5 15 Z M11 17.5 L11 20.5 M13 17.5 L13 20.5",
                fill: "M10.6 11.5 A1.9 1.9 0 1 1 6.8 11.5 A1.9 1.9 0 1 1 10.6 11.5 Z M17.2 11.5 A1.9 1.9 0 1 1 13.4 11.5 A1.9 1.9 0 1 1 17.2 11.5 Z" },
    // IK effector: a goal ring with cross hairs.
    "\ue85a": { stroke: "M12 2.5 L12 7 M12 17 L12 21.5 M2.5 12 L7 12 M17 12 L21.5 12 M18 12 A6 6 0 1 1 6 12 A6 6 0 1 1 18 12",
                fill: "M14 12 A2 2 0 1 1 10 12 A2 2 0 1 1 14 12 Z" },
    // Light: a glowing bulb.
    "\ue81d": { stroke: "M9.5 18 L14.5 18 M10.5 21.5 L13.5 21.5 M9.5 18 C9.5 15 7 13.5 7 10.5 A5 5 0 0 1 17 10.5 C17 13.5 14.5 15 14.5 18 M12 1.5 L12 3 M4 4 L5.2 5.2 M20 4 L18.8 5.2 M2 10.5 L3.5 10.5 M22 10.5 L20.5 10.5",
                fill: "" },
    // Mesh: a triangle split into four.
    "\uf553": { stroke: "M2.5 20 L12 3.5 L21.5 20 Z M7.25 11.75 L16.75 11.75 L12 20 Z", fill: "" },
    // Material: a shaded ball with a highlight.
    "\uf436": { stroke: "M20 12 A8 8 0 1 1 4 12 A8 8 0 1 1 20 12 M6.5 15.5 C9.5 18.5 14.5 18.5 17.5 15.5",
                fill: "M11 8.5 A2 2 0 1 1 7 8.5 A2 2 0 1 1 11 8.5 Z" },
    // Animation layer: a curve through keys.
    "\uf55b": { stroke: "M3 18 C8 18 9 6 13.5 6 S18.5 12 21 12",
                fill: "M3 15.5 L5.5 18 L3 20.5 L0.5 18 Z M13.5 3.5 L16 6 L13.5 8.5 L11 6 Z M21 9.5 L23.5 12 L21 14.5 L18.5 12 Z" },
    // Image overlay: a picture frame.
    "\ue80e": { stroke: "M3 5 L21 5 L21 19 L3 19 Z M3 17 L9 11 L13 15 L16 12 L21 17",
                fill: "M17.5 9 A1.5 1.5 0 1 1 14.5 9 A1.5 1.5 0 1 1 17.5 9 Z" },
    // Reference posture: a figure in a pose.
    "\ue83c": { stroke: "M12 7.5 L12 14 M12 14 L8 21 M12 14 L16.5 20.5 M4.5 8.5 L12 10 L19 6.5",
                fill: "M14.2 4.5 A2.2 2.2 0 1 1 9.8 4.5 A2.2 2.2 0 1 1 14.2 4.5 Z" },
    // Trajectory (also the mark of an animated node): a path ending in an arrow.
    "\ue862": { stroke: "M3 19.5 C7 19.5 7.5 10 12 10 S16.5 5 20.5 5 M17 2.5 L20.5 5 L17.5 8", fill: "" },
    // Animation stack: layers on top of each other.
    "\uf5fd": { stroke: "M12 3 L21 7.5 L12 12 L3 7.5 Z M3 12 L12 16.5 L21 12 M3 16.5 L12 21 L21 16.5", fill: "" },
    // Scene: a triangle, a ball and a box.
    "\uf61f": { stroke: "M7 3 L11.5 10.5 L2.5 10.5 Z M20.5 7 A3.5 3.5 0 1 1 13.5 7 A3.5 3.5 0 1 1 20.5 7 M13.5 13.5 L20.5 13.5 L20.5 20.5 L13.5 20.5 Z M3.5 20.5 L10.5 13.5",
                fill: "" },
    // Chevron of the panels' title bars (pointing down; turned over when expanded).
    "\ue868": { stroke: "M5.5 9 L12 15.5 L18.5 9", fill: "" },
    // Flip (sources and targets): two arrows pointing opposite ways.
    "\uf362": { stroke: "M4 8 L19.5 8 M15.5 4 L19.5 8 L15.5 12 M20 16 L4.5 16 M8.5 12 L4.5 16 L8.5 20", fill: "" },
    // Undock: a map pin.
    "\uf3c5": { stroke: "M12 21.5 C12 21.5 5 14.5 5 9.5 A7 7 0 0 1 19 9.5 C19 14.5 12 21.5 12 21.5 Z",
                fill: "M14.5 9.5 A2.5 2.5 0 1 1 9.5 9.5 A2.5 2.5 0 1 1 14.5 9.5 Z" }
}
