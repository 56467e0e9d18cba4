// Node has Blob but no FileReader, which three.js's GLTFExporter reads its chunks with: the little
// of it the exporter uses (readAsArrayBuffer, then onloadend with result), over Blob.arrayBuffer.
if (typeof globalThis.FileReader === 'undefined') {
  globalThis.FileReader = class FileReader {
    readAsArrayBuffer(blob) {
      blob.arrayBuffer().then((buffer) => {
        this.result = buffer;
        if (this.onload) this.onload({ target: this });
        if (this.onloadend) this.onloadend({ target: this });
      });
    }
  };
}
