import type { BackendClient } from "../../client/client";
import type { ScanNode, ScanOptions } from "../../client/types";
import { errorText } from "../../format/format";
import { scanOptionsFor, type ScanChoice, type ScanChoices } from "../../settings/scanOptions";
import type { WorkspaceStore } from "../store";

// The walk's options: the stored choices and exclusions, loaded at start and saved on each
// change, and what a walk of this computer is started with. A pattern joins the exclusions only
// once the backend has accepted the whole list with it; a refused one changes nothing and is
// answered with the backend's text. A stored value that arrives after the user changed it does
// not replace it.
export class ScanOptionsFlow {
  private choicesEdited = false;
  private exclusionsEdited = false;
  private saves: Promise<unknown> = Promise.resolve();
  // The counted path of each hard link asked about, by scan and node.
  private readonly countedPaths = new Map<string, Promise<string>>();

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
    // The records from the scan root down to a node.
    private readonly nodePath: (node: { scanId: string; id: number }) => Promise<readonly ScanNode[]>,
  ) {}

  // A file without the keys, or one that cannot be read, keeps the defaults; its failure is the
  // settings load's to report.
  loads(alive: () => boolean): Promise<unknown>[] {
    return [
      this.client.getScanChoices().then(
        (choices) => {
          if (alive() && !this.choicesEdited) this.store.dispatch({ type: "scanChoicesChanged", choices });
        },
        () => undefined,
      ),
      this.client.getExclusions().then(
        (exclusions) => {
          if (alive() && !this.exclusionsEdited) this.store.dispatch({ type: "exclusionsChanged", exclusions });
        },
        () => undefined,
      ),
    ];
  }

  options(): ScanOptions {
    const { scanChoices, exclusions } = this.store.getState();
    return scanOptionsFor(scanChoices, exclusions);
  }

  setChoice(key: ScanChoice, value: boolean): void {
    this.choicesEdited = true;
    const choices: ScanChoices = { ...this.store.getState().scanChoices, [key]: value };
    this.store.dispatch({ type: "scanChoicesChanged", choices });
    this.save(() => this.client.saveScanChoices(choices));
  }

  // Adds a typed pattern, spaces around it dropped; answers null once it is in the list and being
  // saved, or why it was refused.
  addExclusion(typed: string): Promise<string | null> {
    return this.addPattern(typed.trim());
  }

  // A folder of the table excluded by its full path, as it is (a name may end in a space); the
  // next walk leaves it out.
  async excludeFolder(node: ScanNode): Promise<void> {
    const refused = await this.addPattern(node.path, node.path);
    if (refused !== null) this.store.dispatch({ type: "errorShown", message: refused });
  }

  private async addPattern(pattern: string, excludedFolder?: string): Promise<string | null> {
    if (pattern === "") return "Type a name pattern (node_modules, *.iso) or an absolute path";
    if (this.store.getState().exclusions.includes(pattern)) return `${pattern} is already excluded`;
    try {
      await this.client.checkExclusions([...this.store.getState().exclusions, pattern]);
    } catch (failure) {
      return errorText(failure);
    }
    // Another change may have landed while the backend checked: the pattern joins the list as it
    // is now.
    const current = this.store.getState().exclusions;
    if (!current.includes(pattern)) this.changeExclusions([...current, pattern], excludedFolder);
    return null;
  }

  removeExclusion(pattern: string): void {
    this.changeExclusions(this.store.getState().exclusions.filter((entry) => entry !== pattern));
  }

  dismissExcludedFolder(): void {
    this.store.dispatch({ type: "exclusionsChanged", exclusions: this.store.getState().exclusions, excludedFolder: null });
  }

  // The path a hard link's file is counted at.
  countedPath(node: ScanNode): Promise<string> {
    if (node.linkOf === null || node.linkOf === undefined) return Promise.resolve(node.path);
    const key = `${node.scanId}:${node.linkOf}`;
    let answer = this.countedPaths.get(key);
    if (answer === undefined) {
      answer = this.nodePath({ scanId: node.scanId, id: node.linkOf }).then((records) => records[records.length - 1]?.path ?? "");
      // A failed answer is asked again next time.
      answer.catch(() => this.countedPaths.delete(key));
      this.countedPaths.set(key, answer);
    }
    return answer;
  }

  private changeExclusions(exclusions: readonly string[], excludedFolder?: string): void {
    this.exclusionsEdited = true;
    this.store.dispatch({ type: "exclusionsChanged", exclusions, ...(excludedFolder === undefined ? {} : { excludedFolder }) });
    this.save(() => this.client.saveExclusions(exclusions));
  }

  // Saves run one after another, so an older list never lands after a newer one; a failed save
  // goes to the banner.
  private save(write: () => Promise<void>): void {
    const save = this.saves.then(write, write);
    this.saves = save.catch((failure: unknown) => this.store.showError(failure));
  }
}
