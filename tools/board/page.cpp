#include "tools/board/page.h"

namespace board {

const char* const kBoardHtml = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Skarvel 2002: the online hall of fame</title>
<link rel="stylesheet" href="/board.css">
<link rel="icon" href="/favicon.png" type="image/png">
</head>
<body>
<header>
  <h1>Skarvel 2002 <span>the online hall of fame</span></h1>
  <p>Every score here is the board's own replay of the recorded game that
  earned it; watch any of them in the browser. <a href="/play/">Play in the
  browser</a></p>
</header>
<main>
  <div class="scroll">
    <table id="ranking">
      <thead><tr><th class="rank">Rank</th><th class="score">Score</th><th>Name</th><th>Reached</th><th class="date">Date</th><th></th></tr></thead>
      <tbody></tbody>
    </table>
  </div>
  <p id="status" role="status">Loading the ranking...</p>
  <form id="send">
    <h2>Send a game</h2>
    <p>A recording made with <code>skarvel --record FILE</code>: the board
    replays it and enters every game in it that was played to its end.</p>
    <input type="file" id="file" name="recording" required>
    <button type="submit">Send</button>
    <p id="answer" role="status"></p>
  </form>
</main>
<script src="/board.js"></script>
</body>
</html>
)html";

const char* const kBoardScript =
    R"js(// The board page: the top 100 from /api/runs, and the form that sends a
// recording. Every value goes into the page as text.
(function () {
  'use strict';
  var body = document.querySelector('#ranking tbody');
  var status = document.getElementById('status');
  var answer = document.getElementById('answer');

  function cell(row, text, className) {
    var td = document.createElement('td');
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function when(date) {
    // "2026-12-25T13:05:00Z" as "2026-12-25 13:05".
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
      var watch = document.createElement('a');
      watch.href = '/play/?keys=/api/runs/' + Number(e.id) + '/keys';
      watch.textContent = 'watch';
      cell(row, '', 'watch').appendChild(watch);
      body.appendChild(row);
    });
    status.textContent = entries.length === 0 ? 'No games on the board yet.' : '';
  }

  function load() {
    return fetch('/api/runs?limit=100').then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.json();
    }).then(function (got) {
      show(got.entries);
      window.boardLoaded = true;
    }).catch(function (e) {
      status.textContent = 'The ranking cannot be read (' + e.message + ').';
    });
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
      var entries = a.got.entries || [];
      var places = entries.map(function (e) { return e.place; }).join(', ');
      if (a.status === 201) {
        answer.textContent = 'Entered: ' + entries.length + ' game(s), place ' + places + '.';
      } else if (a.status === 409) {
        answer.textContent = 'Sent before: place ' + places + '.';
      } else {
        answer.textContent = 'Not entered: ' + (a.got.error || 'HTTP ' + a.status) + '.';
      }
      return load();
    }).catch(function (e) {
      answer.textContent = 'Not sent: ' + e.message + '.';
    });
  });

  load();
})();
)js";

const char* const kBoardStyle =
    R"css(html { background: #0b0d12; color: #e8e8e8; }
body { margin: 0 auto; max-width: 52rem; padding: 0.5rem 0.75rem 2rem;
       font: 16px/1.4 Tahoma, Verdana, "DejaVu Sans", sans-serif; }
h1 { font-size: 1.5rem; margin: 0.5rem 0; color: #ff5050; }
h1 span { display: block; font-size: 1rem; color: #e8e8e8; font-weight: normal; }
h2 { font-size: 1.1rem; margin: 1.5rem 0 0.25rem; }
a { color: #7fc8ff; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.35rem 0.5rem; border-bottom: 1px solid #2a2e38;
         white-space: nowrap; }
td.name { white-space: normal; overflow-wrap: anywhere; max-width: 16rem; }
td.none { color: #888; font-style: italic; }
.rank, .score { text-align: right; font-variant-numeric: tabular-nums; }
form { margin-top: 1rem; }
input, button { font: inherit; margin: 0.25rem 0.5rem 0.25rem 0; }
@media (max-width: 34rem) {
  body { font-size: 14px; padding: 0.25rem; }
  th, td { padding: 0.3rem 0.25rem; }
  .date { white-space: normal; min-width: 5.5rem; }
}
)css";

}  // namespace board
