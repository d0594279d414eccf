// The board page: a ranking from /api/runs (all time, this week or today,
// of one version, of one name), a hundred entries a page, and the form
// that sends a recording. Every value goes into the page as text.
(function () {
  'use strict';
  var body = document.querySelector('#ranking tbody');
  var status = document.getElementById('status');
  var answer = document.getElementById('answer');
  var choose = document.getElementById('choose');
  var boardSelect = document.getElementById('board');
  var versionSelect = document.getElementById('version');
  var nameInput = document.getElementById('name');
  var previous = document.getElementById('previous');
  var next = document.getElementById('next');
  var kPage = 100;
  // The pages shown so far on this board, the one shown last: each page's
  // address, the first from the choices made, the others the API's next
  // (a cursor, as fast at any depth as the first page).
  var pages = [];
  var nextPage = null;

  function cell(row, text, className) {
    var td = document.createElement('td');
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function link(row, text, href, className, download) {
    var a = document.createElement('a');
    a.href = href;
    a.textContent = text;
    if (download) a.setAttribute('download', download);
    cell(row, '', className).appendChild(a);
  }

  function when(date) {
    // "2026-12-25T13:05:00Z" as "2026-12-25 13:05" (the column says UTC).
    return String(date).replace('T', ' ').slice(0, 16);
  }

  function show(entries) {
    while (body.firstChild) body.removeChild(body.firstChild);
    entries.forEach(function (e) {
      var row = document.createElement('tr');
      row.dataset.id = String(e.id);
      cell(row, String(e.place), 'rank');
      cell(row, String(e.score), 'score');
      cell(row, e.name === '' ? '(no name)' : e.name, e.name === '' ? 'name none' : 'name');
      cell(row, e.mission_completed ? 'mission completed' : 'stage ' + e.stage, 'reached');
      cell(row, when(e.date), 'date');
      link(row, 'watch', e.watch, 'watch');
      link(row, 'download', e.keys, 'download', 'skarvel-' + Number(e.id) + '.keys');
      body.appendChild(row);
    });
  }

  function query() {
    var q = new URLSearchParams();
    q.set('limit', String(kPage));
    q.set('board', boardSelect.value);
    if (versionSelect.value !== '') q.set('version', versionSelect.value);
    if (nameInput.value.trim() !== '') q.set('name', nameInput.value.trim());
    return '/api/runs?' + q.toString();
  }

  function load(address) {
    return fetch(address).then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.json();
    }).then(function (got) {
      show(got.entries);
      var first = got.entries.length ? got.entries[0].place : 0;
      // The API gives a next page after every full one; past the last
      // entry there is none to show.
      nextPage = typeof got.next === 'string' && first + got.entries.length - 1 < got.total
        ? got.next : null;
      previous.hidden = pages.length < 2;
      next.hidden = nextPage === null;
      status.textContent = got.entries.length === 0
        ? (nameInput.value.trim() !== '' ? 'No entries of that name on this board.'
          : 'No games on this board yet.')
        : 'Places ' + first + ' to ' + (first + got.entries.length - 1) + ' of ' + got.total + '.';
      window.boardLoaded = true;
    }).catch(function (e) {
      status.textContent = 'The ranking cannot be read (' + e.message + ').';
    });
  }

  // The first page of the board chosen.
  function first() {
    pages = [query()];
    return load(pages[0]);
  }

  function loadVersions() {
    return fetch('/api/versions').then(function (r) { return r.ok ? r.json() : { versions: [] }; })
      .then(function (got) {
        (got.versions || []).forEach(function (v) {
          if (v === '') return;
          var o = document.createElement('option');
          o.value = v;
          o.textContent = v;
          versionSelect.appendChild(o);
        });
      }).catch(function () { });
  }

  choose.addEventListener('submit', function (ev) {
    ev.preventDefault();
    first();
  });
  boardSelect.addEventListener('change', first);
  versionSelect.addEventListener('change', first);
  previous.addEventListener('click', function (ev) {
    ev.preventDefault();
    if (pages.length < 2) return;
    pages.pop();
    load(pages[pages.length - 1]);
  });
  next.addEventListener('click', function (ev) {
    ev.preventDefault();
    if (nextPage === null) return;
    pages.push(nextPage);
    load(nextPage);
  });

  function placeText(e) {
    return 'game ' + e.game + ', place ' + e.place + ' with ' + e.score;
  }

  document.getElementById('send').addEventListener('submit', function (ev) {
    ev.preventDefault();
    var file = document.getElementById('file').files[0];
    if (!file) return;
    answer.textContent = 'Sending...';
    file.text().then(function (text) {
      return fetch('/api/runs', {
        method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: text
      });
    }).then(function (r) {
      return r.json().then(function (got) { return { status: r.status, got: got }; });
    }).then(function (a) {
      var made = a.status === 201 ? (a.got.entries || []) : [];
      var already = a.got.already || [];
      var said = [];
      if (made.length) said.push('Entered: ' + made.map(placeText).join('; ') + '.');
      if (already.length) said.push('Already on the board: ' + already.map(placeText).join('; ') + '.');
      (a.got.not_entered || []).forEach(function (g) {
        said.push('Game ' + g.game + ' is not entered: ' + g.reason + '.');
      });
      answer.textContent = made.length || already.length ? said.join(' ')
        : 'Not entered: ' + (a.got.error || 'HTTP ' + a.status) + '.';
      return load(pages[pages.length - 1]);
    }).catch(function (e) {
      answer.textContent = 'Not sent: ' + e.message + '.';
    });
  });

  loadVersions();
  first();
})();
