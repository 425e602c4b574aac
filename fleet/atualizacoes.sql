-- The run reports of the fleet: one row a store run, inserted by the store at
-- the end of the run (the store's catalogue user needs only INSERT on it) and
-- read by the support tool. Lives in the catalogue database, beside
-- `scripts`. Texts are Windows-1252 (latin1), like the rest of the catalogue.
--
-- `relatorio` is the report's own random identity: a report kept by a store
-- that could not reach the catalogue is sent again by a later run, and one
-- whose insert reached the server but whose answer was lost is not stored
-- twice (the store inserts with INSERT IGNORE).
CREATE TABLE IF NOT EXISTS atualizacoes (
  id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  relatorio CHAR(32) NOT NULL,
  loja VARCHAR(100) NOT NULL,
  maquina VARCHAR(100) NOT NULL,
  pasta VARCHAR(260) NOT NULL,
  inicio DATETIME NOT NULL,           -- UTC
  fim DATETIME NOT NULL,              -- UTC
  modo VARCHAR(10) NOT NULL,          -- janela, sem-janela
  resultado VARCHAR(16) NOT NULL,     -- sucesso, tente-denovo, contactar, bloqueado, aguardando
  codigo_saida INT NOT NULL,
  publicacao BIGINT NULL,             -- the manifest's release; NULL without one
  bytes BIGINT UNSIGNED NOT NULL DEFAULT 0,
  programas TEXT NOT NULL,            -- what was installed, with versions
  bancos TEXT NOT NULL,               -- what was applied, with versions
  erro TEXT NULL,                     -- the first error's text, never a secret
  UNIQUE KEY atualizacoes_relatorio (relatorio),
  KEY atualizacoes_loja_fim (loja, fim),
  KEY atualizacoes_fim (fim),
  KEY atualizacoes_publicacao (publicacao, resultado)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- The grant of a store's catalogue user (name and host as created):
--   GRANT INSERT ON <catalogue>.atualizacoes TO '<user>'@'<host>';
