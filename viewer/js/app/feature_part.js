// The feature gone to, as a part of the view's link: its record (its place among the genome's
// records), start, end (0-based, end exclusive) and type (feat), and its ID or locus_tag
// (feat_id) to tell apart features of the same span and type. Its span is highlighted again once
// its annotation is open (annotation_link.js); the base marked is the mark part's own.
import { registerViewPart } from './view_state.js';
import { readList, readName, readWhole, MAX_VALUE } from '../io/view_fragment.js';
import { clearFeature, featureGone, featuresSpanning, showFeature } from './annotation_panel.js';
import { needsAnnotation } from './annotation_link.js';

const TYPE_MAX = 128;
const whole = (text) => readWhole(text, 0, Number.MAX_SAFE_INTEGER);
const FEATURE = [whole, whole, whole, (text) => readName(text, TYPE_MAX)];

export function registerFeatureParts() {
  let named = null;  // feat_id of the link being set, for feat's apply after it

  registerViewPart('feat_id', {
    read() {
      const f = featureGone();
      return f && (f.id || f.locusTag) ? f.id || f.locusTag : null;
    },
    apply(text) { named = text; } });

  registerViewPart('feat', {
    read() {
      const f = featureGone();
      return f ? `${f.record},${f.start},${f.end},${f.type}` : null;
    },
    apply(text) {
      const name = named === null ? null : readName(named, MAX_VALUE);
      named = null;
      const at = readList(text, FEATURE);
      if (!at || at[1] >= at[2]) {
        clearFeature();
        return null;
      }
      const [record, start, end, type] = at;
      const label = `feature ${type} ${name || ''} at ${start + 1}..${end}`.replace('  ', ' ');
      return needsAnnotation(label, async () => {
        const found = featuresSpanning({ record, start, end, type }, name);
        if (!found.length) return `the link's ${label} is not in the annotation open`;
        await showFeature(found[0]);
        return null;
      });
    } });
}
