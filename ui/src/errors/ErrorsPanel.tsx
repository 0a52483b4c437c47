import { useEffect, useRef, useState } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { X } from "lucide-react";
import type { EntryError } from "../client/types";
import { errorText, formatCount } from "../format/format";
import type { Workspace } from "../workspace/workspace";

export const ERROR_ROW_HEIGHT = 32;
// Rows are fetched a page at a time as they scroll into view.
export const ERRORS_FETCH_PAGE = 500;

interface ErrorsPanelProps {
  scanId: string;
  total: number;
  workspace: Workspace;
  onClose: () => void;
}

async function copyText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  // Without the asynchronous clipboard: a hidden text field and the copy command.
  const field = document.createElement("textarea");
  field.value = text;
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.append(field);
  field.select();
  const copied = document.execCommand("copy");
  field.remove();
  if (!copied) throw new Error("The list could not be copied");
}

// Every unreadable path of the shown scan with its message, in walk order; only the rows in view
// are drawn and fetched.
export function ErrorsPanel({ scanId, total, workspace, onClose }: ErrorsPanelProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  const requested = useRef(new Set<number>());
  const [pages, setPages] = useState<ReadonlyMap<number, readonly EntryError[]>>(new Map());
  const [note, setNote] = useState<string | null>(null);
  const virtualizer = useVirtualizer({
    count: total,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ERROR_ROW_HEIGHT,
    overscan: 20,
  });
  const items = virtualizer.getVirtualItems();
  const firstPage = items.length > 0 ? Math.floor((items[0]?.index ?? 0) / ERRORS_FETCH_PAGE) : 0;
  const lastPage = items.length > 0 ? Math.floor((items[items.length - 1]?.index ?? 0) / ERRORS_FETCH_PAGE) : 0;

  useEffect(() => {
    for (let page = firstPage; page <= lastPage; page++) {
      if (requested.current.has(page)) continue;
      requested.current.add(page);
      workspace.errorsPage(page * ERRORS_FETCH_PAGE, ERRORS_FETCH_PAGE).then(
        (answer) => {
          if (answer !== null) setPages((current) => new Map(current).set(page, answer.items));
        },
        (failure) => {
          requested.current.delete(page);
          setNote(errorText(failure));
        },
      );
    }
  }, [firstPage, lastPage, workspace, scanId]);

  useEffect(() => {
    dialogRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const copyAll = async () => {
    try {
      await copyText(await workspace.errorsText());
      setNote("Copied");
    } catch (failure) {
      setNote(errorText(failure));
    }
  };

  return (
    <div className="errors-panel-backdrop" onClick={onClose}>
      <div
        className="errors-panel"
        role="dialog"
        aria-label="Unreadable paths"
        tabIndex={-1}
        ref={dialogRef}
        onClick={(event) => event.stopPropagation()}
      >
        <header>
          <strong>
            {formatCount(total)} {total === 1 ? "path" : "paths"} could not be read
          </strong>
          <div>
            {note !== null && <span className="muted-line">{note}</span>}
            <button type="button" className="text-button" onClick={() => void copyAll()}>
              Copy list
            </button>
            <button type="button" className="icon-button compact" title="Close" aria-label="Close" onClick={onClose}>
              <X size={16} />
            </button>
          </div>
        </header>
        <div className="errors-list" ref={scrollRef}>
          <div style={{ height: total * ERROR_ROW_HEIGHT, position: "relative" }}>
            {items.map((item) => {
              const error = pages.get(Math.floor(item.index / ERRORS_FETCH_PAGE))?.[item.index % ERRORS_FETCH_PAGE];
              return (
                <div className="error-row" key={item.key} style={{ top: item.start, height: ERROR_ROW_HEIGHT }}>
                  <span className="truncate" title={error?.path}>
                    {error?.path ?? "…"}
                  </span>
                  <span className="truncate error-message" title={error?.message}>
                    {error?.message ?? ""}
                  </span>
                </div>
              );
            })}
          </div>
        </div>
      </div>
    </div>
  );
}
