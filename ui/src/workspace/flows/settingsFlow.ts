import type { BackendClient } from "../../client/client";
import type { LayoutSettings, Settings } from "../../client/types";
import { clampShare } from "../../settings/layout";
import { pushRecentRoot, toggleFavoriteRoot } from "../../settings/settings";
import type { ThemeChoice } from "../../settings/theme";
import type { WorkspaceStore } from "../store";

type SettingsEdit = (settings: Settings) => Settings;

// The stored choices: the recent and favorite roots, the layout and the theme. Each change shows
// at once and is saved; a stored value that arrives after the user changed it does not replace it.
export class SettingsFlow {
  // Until the stored settings have loaded, edits are kept here and applied to the loaded record,
  // so that a save never replaces the stored lists with the empty defaults.
  private settingsLoaded = false;
  private pendingEdits: SettingsEdit[] = [];
  private saveChain: Promise<unknown> = Promise.resolve();
  private layoutEdited = false;
  private themeChosen = false;

  constructor(
    private readonly store: WorkspaceStore,
    private readonly client: BackendClient,
  ) {}

  // The loads of the settings, the layout and the theme, each on its own. What arrives once
  // `alive` is false is dropped; a failure to read the settings goes to `fail`.
  loads(alive: () => boolean, fail: (failure: unknown) => void): Promise<unknown>[] {
    return [
      this.client.getSettings().then(
        (settings) => {
          if (alive()) this.settingsArrived(settings);
        },
        (failure: unknown) => {
          if (alive()) this.store.dispatch({ type: "settingsUnreadable" });
          fail(failure);
        },
      ),
      // The layout is a convenience: when it cannot be read the defaults stay.
      this.client.getLayout().then(
        (layout) => {
          if (alive() && !this.layoutEdited) this.store.dispatch({ type: "layoutChanged", layout });
        },
        () => undefined,
      ),
      // So is the theme: a file without it, or one that cannot be read, follows the system.
      this.client.getTheme().then(
        (theme) => {
          if (alive() && !this.themeChosen) this.store.dispatch({ type: "themeChanged", theme });
        },
        () => undefined,
      ),
    ];
  }

  private settingsArrived(stored: Settings): void {
    const edits = this.pendingEdits;
    this.pendingEdits = [];
    this.settingsLoaded = true;
    const settings = edits.reduce((current, edit) => edit(current), stored);
    this.store.dispatch({ type: "settingsLoaded", settings });
    if (edits.length > 0) this.saveSettings(settings).catch((failure) => this.store.showError(failure));
  }

  private saveSettings(settings: Settings): Promise<void> {
    // Saves run one after another, so an older record never lands after a newer one.
    const save = this.saveChain.then(
      () => this.client.saveSettings(settings),
      () => this.client.saveSettings(settings),
    );
    this.saveChain = save.catch(() => undefined);
    return save;
  }

  // Shows the edited settings at once, then saves them (or keeps the edit for the loaded record).
  private editSettings(edit: SettingsEdit): Promise<void> {
    const settings = edit(this.store.getState().settings);
    this.store.dispatch({ type: "settingsChanged", settings });
    if (!this.settingsLoaded) {
      this.pendingEdits.push(edit);
      return Promise.resolve();
    }
    return this.saveSettings(settings);
  }

  // Puts a root first in the recent roots; the promise fails when the save does.
  pushRecent(root: string): Promise<void> {
    return this.editSettings((settings) => ({ ...settings, recentRoots: pushRecentRoot(settings.recentRoots, root) }));
  }

  async toggleFavorite(root: string): Promise<void> {
    try {
      await this.editSettings((settings) => ({ ...settings, favoriteRoots: toggleFavoriteRoot(settings.favoriteRoots, root) }));
    } catch (failure) {
      this.store.showError(failure);
    }
  }

  showMap(shown: boolean): void {
    this.editLayout({ ...this.store.getState().layout, mapShown: shown });
  }

  // `save` false while the splitter is being dragged; true once it is let go.
  resizeMap(share: number, save: boolean): void {
    const layout = { ...this.store.getState().layout, mapShare: clampShare(share) };
    if (save) this.editLayout(layout);
    else this.store.dispatch({ type: "layoutChanged", layout });
  }

  chooseTheme(theme: ThemeChoice): void {
    this.themeChosen = true;
    this.store.dispatch({ type: "themeChanged", theme });
    this.client.saveTheme(theme).catch((failure) => this.store.showError(failure));
  }

  private editLayout(layout: LayoutSettings): void {
    this.layoutEdited = true;
    this.store.dispatch({ type: "layoutChanged", layout });
    this.client.saveLayout(layout).catch((failure) => this.store.showError(failure));
  }
}
