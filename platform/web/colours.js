// The rule's two lines keep their colours everywhere the page shows them:
// overlay, plot, legend and words.
export const headingColour = "#3b9bff";
export const bearingColour = "#ffb020";
export const differenceColour = "#e0e0e0";
