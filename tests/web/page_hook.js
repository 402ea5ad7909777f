// The page hook of the browser checks, run before any script of the page
// (tests/web/server.py puts it first into every page it serves, and
// test_offline.py has the browser run it first in every page): notes the
// page's errors, as the console shows them, where an engine's driver cannot
// read its console (WebKit's); the time of the first frame that puts more
// than one colour on a WebGL canvas, the time of the last press of a pointer
// and, once Page.watch (browser.py) has named rectangles, the time of every
// frame that repaints one of them.  A frame is read from the drawing buffer
// in a microtask right after its draw calls, while it is still there to read
// (the buffer is not preserved once shown); reading back stalls the
// renderer, so a frame is read only for the first frame and for rectangles
// watched by their pixels; otherwise a repaint is a frame that uploads
// pixels into the rectangle (Qt hands the canvas only what changed).
(() => {
  window.__pageErrors = [];
  const error = console.error;
  console.error = function (...args) {
    window.__pageErrors.push(args.map(String).join(' '));
    return error.apply(this, args);
  };
  // Uncaught exceptions, and (caught on the way down) files that failed to load.
  addEventListener('error', e => {
    window.__pageErrors.push(e.target === window ? String(e.message) : `failed to load ${e.target.src || e.target.href}`);
  }, true);
  // A refused permission query is named by the permission asked for.
  const queries = new WeakMap();
  if (navigator.permissions) {
    const query = navigator.permissions.query;
    navigator.permissions.query = function (descriptor) {
      const answer = query.call(this, descriptor);
      queries.set(answer, descriptor && descriptor.name);
      return answer;
    };
  }
  addEventListener('unhandledrejection', e => {
    window.__pageErrors.push(queries.has(e.promise) ? `permission query "${queries.get(e.promise)}": ${e.reason}`
                                                    : `unhandled rejection: ${e.reason}; ${e.reason && e.reason.stack}`);
  });
  addEventListener('pointerdown', () => { window.__pointerDown = performance.now(); }, true);
  const meets = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const gl = getContext.call(this, type, attributes);
    if (!gl || !/webgl/.test(type) || gl.__firstFrameWatched)
      return gl;
    gl.__firstFrameWatched = true;
    let pending = false;
    let uploads = [];
    const check = () => {
      pending = false;
      if (gl.getParameter(gl.FRAMEBUFFER_BINDING) !== null)
        return;
      const t = performance.now();
      if (window.__firstFrame === undefined) {
        const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
        const px = new Uint32Array(w * h);
        gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(px.buffer));
        if (px.some(v => v !== px[0]))
          window.__firstFrame = t;
      }
      for (const r of window.__regionWatch || []) {
        let changed = uploads.some(u => meets(u, r.rect));
        if (r.pixels) {
          const [x, y, w, h] = r.rect;
          const px = new Uint32Array(w * h);
          gl.readPixels(x, gl.drawingBufferHeight - y - h, w, h, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(px.buffer));
          let hash = 0;
          for (const v of px)
            hash = (Math.imul(hash, 31) + v) | 0;
          changed = r.hash !== undefined && hash !== r.hash;
          r.hash = hash;
        }
        if (changed)
          r.changes.push(t);
      }
      uploads = [];
    };
    const texImage2D = gl.texImage2D, texSubImage2D = gl.texSubImage2D;
    gl.texImage2D = function (...args) {
      uploads.push([0, 0, Infinity, Infinity]);
      return texImage2D.apply(this, args);
    };
    gl.texSubImage2D = function (...args) {
      uploads.push(args.slice(2, 6));
      return texSubImage2D.apply(this, args);
    };
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = gl[name];
      gl[name] = function (...args) {
        const result = draw.apply(this, args);
        if (!pending) {
          pending = true;
          queueMicrotask(check);
        }
        return result;
      };
    }
    return gl;
  };
})();
