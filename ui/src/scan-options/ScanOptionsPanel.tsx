import { useEffect, useRef, useState, useSyncExternalStore, type FormEvent } from "react";
import { Plus, SlidersHorizontal, X } from "lucide-react";
import { formatCount } from "../format/format";
import { MAX_EXCLUSIONS, SCAN_CHOICES, type ScanChoices } from "../settings/scanOptions";
import type { Workspace } from "../workspace/workspace";

// The exclusions: each pattern with its remove button, and a field that adds one once the backend
// has accepted it. A refused pattern stays in the field with the backend's text below it.
function ExclusionsEditor({ exclusions, workspace }: { exclusions: readonly string[]; workspace: Workspace }) {
  const [typed, setTyped] = useState("");
  const [refusal, setRefusal] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const typedRef = useRef(typed);
  typedRef.current = typed;
  const add = async (event: FormEvent) => {
    event.preventDefault();
    const pattern = typed;
    setChecking(true);
    const refused = await workspace.addExclusion(pattern);
    setChecking(false);
    // What was typed while the pattern was being checked stays in the field, and the answer
    // speaks of the pattern checked only while the field still holds it.
    setTyped((current) => (refused === null && current === pattern ? "" : current));
    setRefusal((current) => (typedRef.current === pattern ? refused : current));
  };
  return (
    <section className="exclusions" aria-labelledby="exclusions-heading">
      <h3 id="exclusions-heading">
        Exclusions <small>{exclusions.length === 0 ? "" : `${formatCount(exclusions.length)} of ${formatCount(MAX_EXCLUSIONS)}`}</small>
      </h3>
      <p className="muted-line">A name pattern (node_modules, *.iso) matches any entry of that name; an absolute path matches that entry.</p>
      {exclusions.length === 0 ? (
        <p className="muted-line exclusions-empty">Nothing is excluded</p>
      ) : (
        <ul className="exclusion-list">
          {exclusions.map((pattern) => (
            <li key={pattern}>
              <code className="truncate" title={pattern}>
                {pattern}
              </code>
              <button
                type="button"
                className="icon-button compact"
                title={`Remove ${pattern}`}
                aria-label={`Remove ${pattern}`}
                onClick={() => workspace.removeExclusion(pattern)}
              >
                <X size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
      <form className="exclusion-add" onSubmit={(event) => void add(event)}>
        <input
          type="text"
          value={typed}
          aria-label="Pattern or path to exclude"
          aria-invalid={refusal !== null}
          aria-describedby={refusal === null ? undefined : "exclusion-refusal"}
          placeholder="node_modules, *.iso, /home/me/.cache"
          spellCheck={false}
          onChange={(event) => {
            setTyped(event.target.value);
            setRefusal(null);
          }}
        />
        <button type="submit" className="secondary-action" disabled={checking || typed.trim() === ""}>
          <Plus size={15} aria-hidden="true" />
          Add
        </button>
      </form>
      {refusal !== null && (
        <p className="exclusion-refusal" id="exclusion-refusal" role="alert">
          {refusal}
        </p>
      )}
    </section>
  );
}

function ChoiceList({ choices, workspace }: { choices: ScanChoices; workspace: Workspace }) {
  return (
    // A group named by a heading rather than a fieldset and its legend: WebKit lays the fieldset
    // out first with the legend's height counted twice, then, at the first press inside it, 22 px
    // shorter, so the dialog (centred) moved under the pointer and that first click was lost.
    <div className="scan-choices" role="group" aria-labelledby="scan-choices-heading">
      <h3 id="scan-choices-heading">What a scan walks</h3>
      {SCAN_CHOICES.map(({ key, label, hint }) => (
        <label key={key} className="scan-choice">
          <input type="checkbox" checked={choices[key]} onChange={(event) => workspace.setScanChoice(key, event.target.checked)} />
          <span>
            <strong>{label}</strong>
            <small>{hint}</small>
          </span>
        </label>
      ))}
    </div>
  );
}

// The walk's options as a modal dialog: the choices and the exclusions, each change saved at once
// and used by the next scan.
export function ScanOptionsDialog({ workspace, onClose }: { workspace: Workspace; onClose: () => void }) {
  const dialog = useRef<HTMLDialogElement>(null);
  const state = useSyncExternalStore(workspace.subscribe, workspace.getState);
  useEffect(() => {
    const shown = dialog.current;
    if (shown && !shown.open) shown.showModal();
    return () => shown?.close();
  }, []);
  return (
    <dialog
      className="scan-options"
      ref={dialog}
      aria-labelledby="scan-options-title"
      onClose={onClose}
      onClick={(event) => {
        // A click on the backdrop (the dialog element itself, outside its box) closes it.
        if (event.target === dialog.current) onClose();
      }}
    >
      <div className="scan-options-body">
        <header>
          <h2 id="scan-options-title">Scan options</h2>
          <button type="button" className="icon-button compact" title="Close" aria-label="Close" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        <ChoiceList choices={state.scanChoices} workspace={workspace} />
        <ExclusionsEditor exclusions={state.exclusions} workspace={workspace} />
        <p className="muted-line scan-options-note">Changes are saved and apply from the next scan.</p>
      </div>
    </dialog>
  );
}

// Opens the options beside Choose Folder.
export function ScanOptionsButton({ workspace }: { workspace: Workspace }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="options-action" aria-haspopup="dialog" onClick={() => setOpen(true)}>
        <SlidersHorizontal size={17} aria-hidden="true" />
        Scan Options…
      </button>
      {open && <ScanOptionsDialog workspace={workspace} onClose={() => setOpen(false)} />}
    </>
  );
}
