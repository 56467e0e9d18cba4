// Drawing big point sets a part at a time, as point-cloud viewers do. A picture begins afresh
// (cleared) with the first part of every set; while the view moves only that first part is drawn,
// again for every move. Once the view rests, the rest follows a part per animation frame onto the
// same drawing buffer, so a new move waits at most for one part, never for the whole set. The sets'
// orders are shuffled (draw_order.js), so every part is an evenly spread share of its set.
//
// A part's size adapts to the time the GPU takes to draw one, aiming at PART_MS.

// The first part is small enough for a software rasteriser (SwiftShader); the parts grow to what
// the GPU draws in PART_MS.
const FIRST_BUDGET = 30_000;  // items in a part before anything has been timed
const MIN_BUDGET = 5_000;
const MAX_BUDGET = 4_000_000;
const PART_MS = 40;
// The view rests once nothing has changed for this long; only then does the rest follow, so a
// burst of wheel steps or small drags never queues parts behind the next picture.
const REST_MS = 250;

export class Progressive {
  constructor(renderer, scene, camera) {
    Object.assign(this, { renderer, scene, camera });
    this.layers = [];        // {object, total, unit}
    this.listeners = [];     // fn(fresh) after each part
    this.budget = FIRST_BUDGET;
    this.fresh = true;       // the next part begins a new picture
    this.done = 0;           // items of the current picture drawn
    this.moving = false;
    this.queued = false;
    this.changedAt = 0;      // when the picture was last begun afresh
    this.restTimer = 0;
    this.pictures = 0;
    this.parts = 0;
    this.whenWhole = [];     // resolvers waiting for a whole picture
    this.gl = renderer.getContext();
    this.fence = null;       // the last part's, until the GPU has drawn it
    this.fenceAt = 0;
    this.fenceFresh = false;
    this.picture = null;     // {target, ratio} while a part of a saved picture draws
    this.scaled = null;      // [material, its size] scaled for it
  }

  add(object, total, unit = 1) {
    const layer = { object, total, unit };
    this.layers.push(layer);
    this.restart();
    return layer;
  }

  remove(layer) {
    const i = this.layers.indexOf(layer);
    if (i >= 0) this.layers.splice(i, 1);
    this.restart();
  }

  restart() {
    this.changedAt = performance.now();
    this.fresh = true;
    this.done = 0;
    this.schedule();
  }

  setMoving(moving) {
    this.moving = moving;
    if (!moving) this.schedule();
  }

  schedule() {
    if (this.queued) return;
    this.queued = true;
    requestAnimationFrame((t) => this.frame(t));
  }

  shown() {
    return this.layers.filter((l) => isShown(l.object));
  }

  items(layers = this.shown()) {
    return layers.reduce((n, l) => n + Math.floor(l.total / l.unit), 0);
  }

  complete() {
    return !this.fresh && this.done >= this.items();
  }

  frame(t) {
    this.queued = false;
    const layers = this.shown();
    const items = this.items(layers);
    const fresh = this.fresh;
    if (!fresh && this.done >= items) { this.settle(); return; }
    const still = performance.now() - this.changedAt;
    if (!fresh && still < REST_MS) {
      clearTimeout(this.restTimer);
      this.restTimer = setTimeout(() => this.schedule(), REST_MS - still);
      return;
    }
    // One part at a time in the GPU's queue: the next waits until the last is drawn, so a move
    // (or a screenshot) never waits behind more than one.
    if (!fresh && this.fence) {
      if (this.gl.getSyncParameter(this.fence, this.gl.SYNC_STATUS) !== this.gl.SIGNALED) { this.schedule(); return; }
      if (!this.fenceFresh) this.adapt(t - this.fenceAt);  // a first part's time includes the rest's wait
    }
    this.dropFence();
    const from = fresh ? 0 : this.done;
    const to = Math.min(items, from + this.budget);
    this.draw(layers, items, from, to, fresh);
    this.done = to;
    this.fresh = false;
    if (to < items && this.gl.fenceSync) {
      this.fence = this.gl.fenceSync(this.gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
      this.gl.flush();
      this.fenceAt = t;
      this.fenceFresh = fresh;
    }
    for (const fn of this.listeners) fn(fresh);
    if (to >= items) this.settle();
    else if (!this.moving) this.schedule();
  }

  dropFence() {
    if (this.fence) { this.gl.deleteSync(this.fence); this.fence = null; }
  }

  settle() {
    const waiting = this.whenWhole;
    this.whenWhole = [];
    for (const resolve of waiting) resolve();
  }

  adapt(ms) {
    if (ms > PART_MS * 1.25) this.budget = Math.max(MIN_BUDGET, Math.floor(this.budget * PART_MS / ms));
    else if (ms < PART_MS * 0.75) this.budget = Math.min(MAX_BUDGET, Math.floor(this.budget * 1.5));
  }

  // Items from..to of the picture: each set draws the same share of its own items. Objects that are
  // no set are drawn with the first part only. picture: {target, ratio} draws into that render
  // target instead of the screen, points `ratio` device pixels to a CSS pixel (see pixelRatio).
  draw(layers, items, from, to, fresh, picture = null) {
    const hidden = [];
    if (!fresh) {
      const mine = new Set(layers.map((l) => l.object));
      for (const o of this.scene.children) if (o.visible && !mine.has(o)) { o.visible = false; hidden.push(o); }
    }
    for (const l of layers) {
      const n = Math.floor(l.total / l.unit);
      const a = items ? Math.floor((from / items) * n) : 0;
      const b = to >= items ? n : Math.floor((to / items) * n);
      l.object.geometry.setDrawRange(a * l.unit, (b - a) * l.unit);
    }
    if (picture) this.beginPicture(picture);
    if (fresh) { this.renderer.clear(); if (!picture) this.pictures++; }
    this.renderer.render(this.scene, this.camera);
    if (picture) this.endPicture();
    else this.parts++;
    for (const o of hidden) o.visible = true;
  }

  // The pixels to a CSS pixel of what is being drawn: the picture's while one is, else the
  // screen's. Points sized in CSS pixels follow it, so they keep their size relative to the picture.
  pixelRatio() {
    return this.picture ? this.picture.ratio : this.renderer.getPixelRatio();
  }

  // Within one draw only, so the view's own parts in between go to the screen as they are: three.js
  // sizes a PointsMaterial's points by the screen's ratio, so theirs are scaled for the picture's.
  beginPicture(picture) {
    this.picture = picture;
    this.scaled = [];
    const k = picture.ratio / this.renderer.getPixelRatio();
    this.scene.traverseVisible((o) => {
      if (o.isPoints && o.material.isPointsMaterial) { this.scaled.push([o.material, o.material.size]); o.material.size *= k; }
    });
    this.renderer.setRenderTarget(picture.target);
  }

  endPicture() {
    this.renderer.setRenderTarget(null);
    for (const [m, size] of this.scaled) m.size = size;
    this.scaled = null;
    this.picture = null;
  }

  // Draws one whole picture now in `parts` parts, straight after one another, into picture.target
  // (a saved picture: {target, ratio} as draw takes it); after each, waits until the GPU has drawn
  // it and calls onPart(done, parts). Resolves with whether it was drawn whole: false when signal
  // aborts.
  async wholeInParts(parts, picture, { onPart, signal } = {}) {
    const layers = this.shown();
    const items = this.items(layers);
    const gl = this.gl;
    this.dropFence();
    for (let p = 0; p < parts; p++) {
      if (signal && signal.aborted) return false;
      this.draw(layers, items, Math.floor((p / parts) * items), Math.floor(((p + 1) / parts) * items), p === 0, picture);
      const fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
      gl.flush();
      while (gl.getSyncParameter(fence, gl.SYNC_STATUS) !== gl.SIGNALED) await new Promise((r) => setTimeout(r, 4));
      gl.deleteSync(fence);
      if (onPart) onPart(p + 1, parts);
    }
    return true;
  }

  // Draws a picture of at most maxItems items now, the first of the sets' spread orders (a movie's
  // frame of a big set); the next picture the view draws is whole again. A share of every item is
  // the whole picture, so it stands: a frame already asked for (a rest's timer from before) finds
  // it complete rather than drawing it again over the top in parts, in another order.
  drawShare(maxItems) {
    const layers = this.shown();
    const items = this.items(layers);
    this.dropFence();
    const to = Math.min(items, maxItems);
    this.draw(layers, items, 0, to, true);
    this.fresh = to < items;
    this.done = to;
  }

  // Resolves once a picture begun now is whole on the drawing buffer, its parts following one
  // another without waiting for the view to rest (for a saved picture).
  whole() {
    return new Promise((resolve) => {
      this.whenWhole.push(resolve);
      this.restart();
      this.changedAt = -Infinity;
    });
  }
}

function isShown(o) {
  for (; o; o = o.parent) if (!o.visible) return false;
  return true;
}
