// The key help: every key the programs and the page know, in a modal dialog
// opened by its button or by "?". The tables are the page's own, copied in
// as it opens, so that the page lists its keys once. Tab and Shift+Tab go
// round the dialog's own controls; Esc closes it and nothing else, since the
// program only ever reads keys on its canvas, and the focus goes back where
// it came from.
function attach(dialog, openButton, tables) {
  const body = dialog.querySelector(".key-help-tables");
  const closeButton = dialog.querySelector("button.close");
  let cameFrom = null;

  function fill() {
    body.replaceChildren(
      ...tables.flatMap((table) => {
        const heading = document.createElement("h3");
        heading.textContent = table.dataset.title;
        const copy = table.cloneNode(true);
        copy.removeAttribute("id");
        for (const element of copy.querySelectorAll("[id]")) element.removeAttribute("id");
        return [heading, copy];
      }),
    );
  }

  function open() {
    if (dialog.open) return;
    cameFrom = document.activeElement;
    fill();
    dialog.showModal();
    closeButton.focus();
  }

  function close() {
    if (dialog.open) dialog.close();
  }

  function focusables() {
    return [...dialog.querySelectorAll("button, [href], input, select, textarea, [tabindex]")].filter(
      (element) => !element.disabled && element.tabIndex >= 0 && element.getClientRects().length > 0,
    );
  }

  dialog.addEventListener("keydown", (event) => {
    if (event.key !== "Tab") return;
    const all = focusables();
    if (all.length === 0) return;
    const at = all.indexOf(document.activeElement);
    const next = event.shiftKey ? (at <= 0 ? all.length - 1 : at - 1) : at === all.length - 1 ? 0 : at + 1;
    event.preventDefault();
    all[next].focus();
  });
  // Esc (the dialog's cancel), the close button or the form's own close.
  dialog.addEventListener("close", () => {
    if (cameFrom?.isConnected) cameFrom.focus();
    cameFrom = null;
  });
  closeButton.addEventListener("click", close);
  // A click on the backdrop, outside the dialog's box, closes it too.
  dialog.addEventListener("click", (event) => {
    if (event.target === dialog) {
      const box = dialog.getBoundingClientRect();
      const inside =
        event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
      if (!inside) close();
    }
  });
  openButton.addEventListener("click", open);

  return { open, close, isOpen: () => dialog.open };
}

export const keyHelp = { attach };
